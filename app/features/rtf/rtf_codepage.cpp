// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_codepage.h"

#include <iconv.h>

#include <cerrno>

namespace {

// 0x80..0x9F of Windows-1252; the five undefined bytes keep their C1 value.
constexpr char16_t High1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// iconv_open reports failure with this value and not with null, so Converter tests for it before
// it stores a descriptor.
const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

QByteArray IconvName(int cp) {
    switch (cp) {
    case 10000:
        return "MACINTOSH";
    case 65001:
        return "UTF-8";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    default:
        return "CP" + QByteArray::number(cp);
    }
}

} // namespace

TRtfCodePageDecoder::~TRtfCodePageDecoder() {
    // A null entry stands for a page that could not be opened and has nothing to close.
    for (void *cd : converters_)
        if (cd) iconv_close(static_cast<iconv_t>(cd));
}

char16_t TRtfCodePageDecoder::Windows1252(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? High1252[b - 0x80] : char16_t(b);
}

// U+20AC sits at index 0 of the table and so gives 0x80. The C1 codes that fill the table's
// undefined places are excluded, so U+0081 gives 0. U+0000 also returns 0, the same value as no
// match.
unsigned char TRtfCodePageDecoder::ToWindows1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; ++i)
        if (High1252[i] == c && !(c >= 0x80 && c < 0xA0))
            return static_cast<unsigned char>(0x80 + i);
    return 0;
}

int TRtfCodePageDecoder::CodePageOfCharset(int charset) {
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    default:
        return 0; // ANSI, default, symbol and the rest follow \ansicpg
    }
}

// Opens a descriptor on first use and keeps it for the decoder's lifetime. A failure is cached as
// nullptr, so an unknown page costs one iconv_open and not one per run of text.
void *TRtfCodePageDecoder::Converter(int cp) {
    auto it = converters_.constFind(cp);
    if (it != converters_.constEnd()) return *it;
    iconv_t cd = iconv_open("UTF-16LE", IconvName(cp).constData());
    void *stored = cd == NoConverter ? nullptr : static_cast<void *>(cd);
    converters_.insert(cp, stored);
    return stored;
}

void TRtfCodePageDecoder::Decode(int cp, QByteArrayView bytes, QString &out) {
    if (bytes.isEmpty()) return;
    void *cdp = ByteWise(cp) ? nullptr : Converter(cp);
    if (!cdp) {
        // Latin-1 but for 0x80-0x9F: Qt's wide conversion, then those few mended.
        const qsizetype base = out.size();
        out.append(QLatin1StringView(bytes.data(), bytes.size()));
        // Taken after the append, which may have moved the buffer; base skips the text that was
        // already in out.
        QChar *dst = out.data() + base;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char16_t c = dst[i].unicode();
            if (c >= 0x80 && c < 0xA0) dst[i] = QChar(High1252[c - 0x80]);
        }
        return;
    }
    iconv_t cd = static_cast<iconv_t>(cdp);
    // The descriptor is shared by all calls for this page and may still hold state from the
    // previous one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset shift state
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char16_t buffer[512];
    while (inLeft > 0) {
        char *dst = reinterpret_cast<char *>(buffer);
        size_t outLeft = sizeof(buffer);
        const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        // Saved at once, because the append below may allocate and change errno.
        const int err = errno;
        out.append(reinterpret_cast<const QChar *>(buffer),
                   (sizeof(buffer) - outLeft) / sizeof(char16_t));
        if (r != static_cast<size_t>(-1)) break;
        // Only the buffer was full. iconv has advanced in and inLeft, so the next round goes on
        // from there: 600 single-byte letters come out as 512 and then 88.
        if (err == E2BIG) continue;
        // EILSEQ: a byte that is no character; EINVAL: a sequence cut off at the end.
        out.append(QChar::ReplacementCharacter);
        if (err == EINVAL) break;
        // Skips one byte only, so that decoding resumes at the earliest place where a valid
        // character can start.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}
