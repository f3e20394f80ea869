// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "my_string.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "my_exception.h"
#include "my_stream.h"

char MyToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// A null text equals an empty one. Bytes compare as unsigned, so those above 127 sort after ASCII
// whatever the sign of char.
int MyStrICmp(const char *a, const char *b) {
    a = a ? a : "";
    b = b ? b : "";
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)MyToLower(*a), cb = (unsigned char)MyToLower(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

namespace {
char *Dup(const char *text, size_t n) {
    char *p = new char[n + 1];
    memcpy(p, text, n);
    p[n] = 0;
    return p;
}

bool MatchAt(const char *hay, const char *needle, size_t n, bool ignoreCase) {
    if (!ignoreCase) return memcmp(hay, needle, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (MyToLower(hay[i]) != MyToLower(needle[i])) return false;
    return true;
}
} // namespace

TMyString::TMyString(const char *text) {
    if (text && *text) buf_ = Dup(text, strlen(text));
}

TMyString::TMyString(long long value, int radix) {
    if (radix < 2 || radix > 36) radix = 10;
    char digits[64];
    int n = 0;
    bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, which has no positive
    // counterpart.
    unsigned long long v = negative ? 0ULL - (unsigned long long)value : (unsigned long long)value;
    // Digits come out lowest first and are reversed below: -255 in radix 16 gives f, f and then
    // "-ff". The body runs once even for 0, which yields "0"; 64 places are enough for radix 2.
    do {
        int d = int(v % radix);
        digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        v /= radix;
    } while (v && n < 64);
    std::string s = negative ? "-" : "";
    while (n)
        s += digits[--n];
    buf_ = Dup(s.c_str(), s.size());
}

TMyString::TMyString(const TMyString &other) : TMyString(other.c_str()) {}
TMyString::TMyString(TMyString &&other) noexcept : buf_(other.buf_) {
    other.buf_ = nullptr;
}
TMyString::~TMyString() {
    delete[] buf_;
}

int TMyString::length() const {
    return buf_ ? int(strlen(buf_)) : 0;
}

// Each call scans the whole text for its length, so a loop over a long text should use c_str
// instead.
char TMyString::operator[](int index) const {
    return (index >= 0 && index < length()) ? buf_[index] : 0;
}

TMyString &TMyString::operator=(const char *text) {
    if (text == buf_) return *this;
    if (!text || !*text) {
        delete[] buf_;
        buf_ = nullptr;
        return *this;
    }
    size_t n = strlen(text);
    // The block is reused only if the new text is no longer than the present one, as the true
    // capacity is unknown. memmove is needed because text may point into this same block, as in s
    // = s.c_str() + 3.
    if (buf_ && n <= strlen(buf_)) {
        memmove(buf_, text, n + 1);
    } else {
        char *p = Dup(text, n);
        delete[] buf_;
        buf_ = p;
    }
    return *this;
}

TMyString &TMyString::operator=(const TMyString &other) {
    return *this = other.buf_;
}

TMyString &TMyString::operator=(TMyString &&other) noexcept {
    if (this != &other) {
        delete[] buf_;
        buf_ = other.buf_;
        other.buf_ = nullptr;
    }
    return *this;
}

TMyString &TMyString::append(const char *text) {
    if (!text || !*text) return *this;
    size_t a = buf_ ? strlen(buf_) : 0, b = strlen(text);
    // The old block lives until both parts are copied, so a text can be appended to itself.
    char *p = new char[a + b + 1];
    if (a) memcpy(p, buf_, a);
    memcpy(p + a, text, b + 1);
    delete[] buf_;
    buf_ = p;
    return *this;
}

void TMyString::resize(int n) {
    int len = length();
    if (n <= 0) {
        delete[] buf_;
        buf_ = nullptr;
    } else if (n > len) {
        // Growing adds zero-filled room behind the text, so length() does not change. Shrinking
        // keeps the block and clears the tail instead.
        char *p = new char[size_t(n) + 1]();
        if (len) memcpy(p, buf_, size_t(len));
        delete[] buf_;
        buf_ = p;
    } else {
        memset(buf_ + n, 0, size_t(len - n));
    }
}

int TMyString::compare(const char *text, bool ignoreCase) const {
    if (ignoreCase) return MyStrICmp(c_str(), text);
    int r = strcmp(c_str(), text ? text : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// An empty text is never found. A negative start counts as 0, and the loop bound keeps the
// comparison inside the text and away from a null block.
int TMyString::find(const char *text, int start, bool ignoreCase) const {
    if (!text || !*text) return -1;
    int len = length(), n = int(strlen(text));
    if (start < 0) start = 0;
    for (int i = start; i + n <= len; ++i)
        if (MatchAt(buf_ + i, text, size_t(n), ignoreCase)) return i;
    return -1;
}

int TMyString::rfind(const char *text, bool ignoreCase) const {
    if (!text || !*text) return -1;
    int len = length(), n = int(strlen(text));
    for (int i = len - n; i >= 0; --i)
        if (MatchAt(buf_ + i, text, size_t(n), ignoreCase)) return i;
    return -1;
}

void TMyString::TrimLeft(const char *text, bool repeat) {
    if (!text || !*text) return;
    int n = int(strlen(text)), skip = 0, len = length();
    // text is removed as a whole unit, not as a set of characters: trimming "ab" with repeat from
    // "ababx" leaves "x", while "bax" stays as it is.
    while (skip + n <= len && memcmp(buf_ + skip, text, size_t(n)) == 0) {
        skip += n;
        if (!repeat) break;
    }
    if (skip) *this = TMyString(c_str() + skip);
}

void TMyString::TrimRight(const char *text, bool repeat) {
    if (!text || !*text) return;
    int n = int(strlen(text)), len = length();
    while (len >= n && memcmp(buf_ + len - n, text, size_t(n)) == 0) {
        len -= n;
        if (!repeat) break;
    }
    if (len != length()) resize(len);
}

void TMyString::CutAtLast(const char *text) {
    int i = rfind(text);
    if (i >= 0) resize(i);
}

void TMyString::SaveToStream(TMyStream &stream, bool scramble) const {
    unsigned char key = 0;
    if (scramble) {
        key = (unsigned char)(rand() % 127);
        // Key 0 marks a plain record, so a draw of 0 is replaced by 255.
        if (key == 0) key = 255;
    }
    int32_t len = length();
    stream.write(&key, 1);
    stream.WriteInt32(len);
    if (!len) return;
    if (!key) {
        stream.write(buf_, len);
        return;
    }
    // The XOR works on a copy because the text itself must stay readable. Key 3 turns 'A' (65)
    // into 'B' (66), and the same key turns it back on loading.
    std::vector<char> tmp(buf_, buf_ + len);
    for (char &c : tmp)
        c = char((unsigned char)c ^ key);
    stream.write(tmp.data(), len);
}

void TMyString::LoadFromStream(TMyStream &stream) {
    // A stored zero byte would end the text early; the rest is ignored like a C text.
    *this = LoadBytes(stream).c_str();
}

std::string TMyString::LoadBytes(TMyStream &stream) {
    unsigned char key = 0;
    stream.read(&key, 1);
    int32_t len = stream.ReadInt32();
    // Key and length are already consumed here, so the available size counts text bytes and later
    // data only. The test must precede the allocation, which trusts len.
    if (len < 0 || len > stream.GetAvailable()) {
        throw EMyLocaleException(
            "TMyString.BadStringRecord", "Invalid text record found in stream!",
            "TMyString::LoadFromStream(TMyStream&)",
            MyFormatParams("TextLength = %d\nAvailableSize = %d\nStreamName = %s", len,
                           stream.GetAvailable(), stream.GetName())
                .c_str(),
            "The file is probably corrupted.");
    }
    std::string bytes(size_t(len), '\0');
    if (len) stream.read(bytes.data(), len);
    if (key)
        for (char &c : bytes)
            c = char((unsigned char)c ^ key);
    return bytes;
}
