// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// TMyString: the foundation's owned text, and its stored record
//
//   OFFSET SIZE DESCRIPTION
//   0      1    key: 0 = plain, otherwise every text byte is XORed with it
//   1      4    length n (int32, little-endian), no terminator
//   5      n    text bytes
#pragma once

#include <cstddef>
#include <string>

class TMyStream;

class TMyString {
  public:
    TMyString() = default;
    TMyString(const char *text);           // NOLINT: implicit like a text
    TMyString(long long value, int radix); // digits of value in radix 2..36
    TMyString(const TMyString &other);
    TMyString(TMyString &&other) noexcept;
    ~TMyString();

    TMyString &operator=(const char *text);
    TMyString &operator=(const TMyString &other);
    TMyString &operator=(TMyString &&other) noexcept;

    const char *c_str() const { return buf_ ? buf_ : ""; }
    int length() const;
    bool empty() const { return length() == 0; }
    char operator[](int index) const; // 0 outside the text

    TMyString &append(const char *text);
    TMyString &operator+=(const char *text) { return append(text); }
    TMyString &operator+=(const TMyString &s) { return append(s.c_str()); }
    void resize(int n);

    int compare(const char *text, bool ignoreCase = false) const;
    bool equals(const char *text, bool ignoreCase = false) const {
        return compare(text, ignoreCase) == 0;
    }
    int find(const char *text, int start = 0, bool ignoreCase = false) const;
    int rfind(const char *text, bool ignoreCase = false) const;

    void TrimLeft(const char *text, bool repeat);
    void TrimRight(const char *text, bool repeat);
    void CutAtLast(const char *text);

    // The stored record; scramble draws a key from 1..126 (or 255).
    void SaveToStream(TMyStream &stream, bool scramble) const;
    // Raises a record when the stored length is negative or larger than what
    // remains in the stream, so a damaged record never allocates wildly.
    void LoadFromStream(TMyStream &stream);
    // The same record's bytes as stored, zero bytes included.
    static std::string LoadBytes(TMyStream &stream);

  private:
    char *buf_ = nullptr; // null when empty
};

// Case-insensitive comparison that folds only ASCII letters.
int MyStrICmp(const char *a, const char *b);
char MyToLower(char c);
