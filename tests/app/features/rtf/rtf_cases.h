// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The table of formatted documents that the round-trip test, and the
// LibreOffice check through rtf_case_dump, write and read back.
#pragma once

#include <functional>
#include <vector>

class QTextDocument;

struct TRtfCase {
    const char *Name;
    std::function<void(QTextDocument &)> Build; // fills an empty document
};

const std::vector<TRtfCase> &RtfRoundTripCases();
