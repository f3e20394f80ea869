// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Rules of the window frame that need no widget.
#pragma once

#include <QRect>
#include <QString>

#include "app_icons.h"

namespace FrameLogic {

// The hint line's text for a message: empty stays empty; otherwise leading
// blanks go and two blanks come in front.
QString HintLineText(const QString &message);

// The product name and version the idle pass shows on an empty hint line.
QString IdleHintText();

// The subitem counter for n direct and t subitems at all depths: "" when n is
// 0, "n" when n equals t, "n / t" otherwise.
QString SubitemCounterText(int n, int t);

// The state panel for a document state; the first matching row wins.
struct TStatePanelView {
    QString Caption;
    QString Hint; // "short|long"
    AppIcons::TStateImage Image;
};
TStatePanelView StatePanelView(bool docOpen, bool locked, bool readOnly, bool viewOnly,
                               bool modified);

// The window's normal bounds at start: negative left and top become 0, the
// size is at least minWidth x minHeight.
QRect StartBounds(int left, int top, int width, int height, int minWidth, int minHeight);

// How many glyph states a toolbar bitmap of this width holds.
int GlyphStateCount(int width);

// The folder of the toolbar glyphs: the program's folder joined with the
// configured path ("glyphs" when empty); backslashes and a leading ".\" of
// the stored path are read as a relative folder.
QString GlyphFolder(const QString &programDir, const QString &configuredPath);

// Text before and after the "|" of a hint ("short|long"); without "|" both are
// the whole text.
QString ShortHint(const QString &hint);
QString LongHint(const QString &hint);

} // namespace FrameLogic
