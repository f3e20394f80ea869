// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Turns bytes of a Windows code page into text: Windows-1252 from a table of
// our own, everything else through glibc's iconv.
#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>

class TRtfCodePageDecoder {
  public:
    TRtfCodePageDecoder() = default;
    ~TRtfCodePageDecoder();
    TRtfCodePageDecoder(const TRtfCodePageDecoder &) = delete;
    TRtfCodePageDecoder &operator=(const TRtfCodePageDecoder &) = delete;

    // Appends the text of bytes in code page cp to out. Bytes that do not form
    // a character become U+FFFD; a code page iconv does not know is read as 1252.
    void Decode(int cp, QByteArrayView bytes, QString &out);
    // True when cp is decoded byte by byte from the table (1252 and none):
    // bytes may then be decoded in any pieces.
    static bool ByteWise(int cp) { return cp == 1252 || cp <= 0; }

    // The code page a font character set (\fcharsetN) stands for; 0 when the
    // document's own code page applies.
    static int CodePageOfCharset(int charset);
    // Windows-1252 decoding of one byte (the undefined bytes map to C1 controls).
    static char16_t Windows1252(unsigned char b);
    // The Windows-1252 byte of c, or 0 when there is none.
    static unsigned char ToWindows1252(char16_t c);

  private:
    void *Converter(int cp); // iconv_t, or nullptr when unavailable

    QHash<int, void *> converters_; // open iconv descriptors by code page
};
