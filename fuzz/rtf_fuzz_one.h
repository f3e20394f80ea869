// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One run over arbitrary bytes for the RTF reader, shared by the libFuzzer
// target and by the test that replays fuzz/corpus/rtf: the bytes are read as RTF
// (behind an added "{\rtf1 " mark when they lack one, so that most inputs reach
// the reader), written, and read again. Needs a QGuiApplication.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QTextDocument>

#include "rtf_reader.h"
#include "rtf_text.h"
#include "rtf_writer.h"

namespace RtfFuzz {

struct TResult {
    bool readBack; // the writer's output read back without an error
    bool sameText; // and gave the plain text that was written
};

inline TResult RunOne(QByteArrayView input) {
    QTextDocument doc;
    if (TRtfReader::IsRtf(input)) {
        TRtfText::Load(input, &doc);
    } else {
        TRtfText::DecodePlainText(input);
        TRtfReader().Read(QByteArray("{\\rtf1 ") + input.toByteArray(), &doc);
    }
    QTextDocument again;
    TResult result{};
    result.readBack = TRtfReader().Read(TRtfWriter::Write(doc), &again);
    result.sameText = TRtfText::PlainText(again) == TRtfText::PlainText(doc);
    return result;
}

} // namespace RtfFuzz
