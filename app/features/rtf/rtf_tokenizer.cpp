// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_tokenizer.h"

#include <array>
#include <climits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Word names longer than this are not RTF; the rest of the letters is read as text.
constexpr qsizetype MaxWordLength = 32;
// Digits beyond this cannot change a clamped int parameter.
constexpr int MaxParamDigits = 10;

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes that end a run of text: group marks, the control mark and line ends.
constexpr auto TextStops = [] {
    std::array<bool, 256> stops{};
    for (unsigned char c : {'{', '}', '\\', '\r', '\n'})
        stops[c] = true;
    return stops;
}();

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

TRtfToken TRtfTokenizer::Next() {
    TRtfToken t;
    const qsizetype n = input_.size();
    // Line ends carry no meaning in RTF; skip them between tokens.
    while (pos_ < n && (input_[pos_] == '\r' || input_[pos_] == '\n'))
        ++pos_;
    if (pos_ >= n) return t;
    const char c = input_[pos_];
    if (c == '{') {
        ++pos_;
        t.Kind = TRtfTokenKind::GroupStart;
        return t;
    }
    if (c == '}') {
        ++pos_;
        t.Kind = TRtfTokenKind::GroupEnd;
        return t;
    }
    if (c == '\\') return ReadControl();
    const qsizetype start = pos_;
    const char *data = input_.data();
    bool plain = true;
#ifdef __SSE2__
    // Sixteen bytes at a time: where the run ends, and whether a byte before
    // that is anything but a printable ASCII character.
    const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'), mark = _mm_set1_epi8('\\'),
                  cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), space = _mm_set1_epi8(0x20),
                  del = _mm_set1_epi8(0x7F);
    while (n - pos_ >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos_));
        const int stops = _mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, mark),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)))));
        // Signed: bytes from 0x80 on count as below the space too.
        const int odd =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)));
        if (stops) {
            const int k = __builtin_ctz(unsigned(stops));
            if (odd & ((1 << k) - 1)) plain = false;
            pos_ += k;
            t.Kind = TRtfTokenKind::Text;
            t.Data = input_.sliced(start, pos_ - start);
            t.Plain = plain;
            return t;
        }
        if (odd) plain = false;
        pos_ += 16;
    }
#endif
    while (pos_ < n && !TextStops[static_cast<unsigned char>(data[pos_])]) {
        const unsigned char c = static_cast<unsigned char>(data[pos_]);
        if (c < 0x20 || c >= 0x7F) plain = false;
        ++pos_;
    }
    t.Kind = TRtfTokenKind::Text;
    t.Data = input_.sliced(start, pos_ - start);
    t.Plain = plain;
    return t;
}

TRtfToken TRtfTokenizer::ReadControl() {
    TRtfToken t;
    const qsizetype n = input_.size();
    ++pos_;                  // the backslash
    if (pos_ >= n) return t; // a lone backslash at the very end
    const char c = input_[pos_];
    if (!IsLetter(c)) {
        ++pos_;
        if (c == '\'') {
            int hi = pos_ < n ? HexValue(input_[pos_]) : -1;
            int lo = pos_ + 1 < n ? HexValue(input_[pos_ + 1]) : -1;
            if (hi < 0 || lo < 0) {
                // A broken escape stands for nothing; read on after it.
                t.Kind = TRtfTokenKind::Symbol;
                t.Name = input_.sliced(pos_ - 1, 1);
                return t;
            }
            pos_ += 2;
            t.Kind = TRtfTokenKind::Hex;
            t.Byte = static_cast<unsigned char>(hi * 16 + lo);
            return t;
        }
        // "\<CR>" and "\<LF>" are paragraph marks, like "\par".
        t.Kind = TRtfTokenKind::Symbol;
        t.Name = input_.sliced(pos_ - 1, 1);
        return t;
    }
    const qsizetype start = pos_;
    while (pos_ < n && IsLetter(input_[pos_]) && pos_ - start < MaxWordLength)
        ++pos_;
    t.Kind = TRtfTokenKind::Word;
    t.Name = input_.sliced(start, pos_ - start);
    bool negative = false;
    if (pos_ < n && input_[pos_] == '-' && pos_ + 1 < n && IsDigit(input_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    if (pos_ < n && IsDigit(input_[pos_])) {
        long long value = 0;
        int digits = 0;
        while (pos_ < n && IsDigit(input_[pos_])) {
            if (digits < MaxParamDigits) value = value * 10 + (input_[pos_] - '0');
            ++digits;
            ++pos_;
        }
        if (negative) value = -value;
        if (value > INT_MAX) value = INT_MAX;
        if (value < INT_MIN) value = INT_MIN;
        t.HasParam = true;
        t.Param = static_cast<int>(value);
    }
    if (pos_ < n && input_[pos_] == ' ') ++pos_; // the delimiter belongs to the word
    if (t.HasParam && t.Name.size() == 3 && t.Name == "bin") {
        // Raw bytes follow; a count past the end takes what is there.
        const qsizetype count = t.Param < 0 ? 0 : qMin<qsizetype>(t.Param, n - pos_);
        t.Kind = TRtfTokenKind::Binary;
        t.Data = input_.sliced(pos_, count);
        pos_ += count;
    }
    return t;
}
