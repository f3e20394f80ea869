// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Splits RTF bytes into groups, control words, control symbols and text.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

enum class TRtfTokenKind {
    End,        // no more input
    GroupStart, // "{"
    GroupEnd,   // "}"
    Word,       // "\name" with an optional numeric parameter
    Symbol,     // "\x" for a non-letter x other than "'"
    Hex,        // "\'hh": one byte in the current code page
    Text,       // a run of literal bytes (line ends removed)
    Binary,     // the raw bytes that follow "\binN"
};

struct TRtfToken {
    TRtfTokenKind Kind = TRtfTokenKind::End;
    QByteArrayView Name;    // control word name, or the symbol as one byte
    bool HasParam = false;  // the word carried a number
    int Param = 0;          // clamped to the int range
    unsigned char Byte = 0; // Hex: the byte
    QByteArrayView Data;    // Text and Binary: bytes inside the input
    bool Plain = false;     // Text: every byte is a printable ASCII character
};

// Reads tokens from a buffer that must outlive the tokenizer. Every token
// consumes at least one byte, so a loop over Next() always ends.
class TRtfTokenizer {
  public:
    explicit TRtfTokenizer(QByteArrayView input) : input_(input) {}

    TRtfToken Next();
    qsizetype Position() const { return pos_; }

  private:
    TRtfToken ReadControl();

    QByteArrayView input_; // the whole document
    qsizetype pos_ = 0;    // next byte to read
};
