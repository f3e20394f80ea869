// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_options.h"

#include <algorithm>

int TFindOptions::ClampMaxCount(int value) {
    // Keeps room for at least one text: 0 becomes 1, and 5000 becomes 1024.
    return std::clamp(value, 1, MaxCountLimit);
}

void TFindOptions::AddFindText(const QString &text, bool atFront) {
    if (text.isEmpty()) return;
    History.removeAll(text);
    // Tested after the removal above, so repeating a text in a full history pushes no other out.
    if (!History.isEmpty() && History.size() >= MaxCount) History.removeLast();
    if (atFront)
        History.prepend(text);
    else
        History.append(text);
}
