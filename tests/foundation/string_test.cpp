// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "my_stream.h"
#include "my_string.h"
#include "test_support.h"

namespace {

using qmtest::ExpectRecord;

// The explicit count keeps zero bytes in the result. It is not checked here, so it must not exceed
// the stream size.
std::string Bytes(const TMyMemoryStream &s, int size) {
    return std::string(s.Memory(), size_t(size));
}

// Going through uint32_t makes the shifts well defined for negative values: 3 gives 03 00 00 00
// and -1 gives four ff bytes.
std::string LE32(int32_t v) {
    uint32_t u = uint32_t(v);
    return std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
}

// --- the owned text -------------------------------------------------------

TEST(StringTest, EmptyStringReadsAsEmptyText) {
    TMyString none(nullptr), blank(""), dflt;
    for (const TMyString *s : {&none, &blank, &dflt}) {
        ASSERT_NE(nullptr, s->c_str());
        EXPECT_STREQ("", s->c_str());
        EXPECT_EQ(0, s->length());
        EXPECT_EQ(0, (*s)[0]);
    }
}

TEST(StringTest, IndexOutsideTextGivesZero) {
    TMyString s("abc");
    EXPECT_EQ('a', s[0]);
    EXPECT_EQ('c', s[2]);
    // The index equal to the length reads as 0, like a terminator. Indexes further out, on either
    // side, do the same instead of reaching outside the buffer.
    EXPECT_EQ(0, s[3]);
    EXPECT_EQ(0, s[-1]);
    EXPECT_EQ(0, s[INT_MAX]);
}

TEST(StringTest, IntegerInRadix) {
    EXPECT_STREQ("0", TMyString(0, 10).c_str());
    EXPECT_STREQ("-123", TMyString(-123, 10).c_str());
    EXPECT_STREQ("ff", TMyString(255, 16).c_str());
    // This value has no positive counterpart in 64 bits, so a conversion that simply negates it
    // would overflow.
    EXPECT_STREQ("-9223372036854775808", TMyString(LLONG_MIN, 10).c_str());
    // Radix 2 also uses a sign and a magnitude, not two's complement. The lowest value is
    // therefore a minus, a 1 and 63 zeros.
    EXPECT_STREQ("-1", TMyString(-1, 2).c_str());
    EXPECT_EQ("-1" + std::string(63, '0'), TMyString(LLONG_MIN, 2).c_str());
    EXPECT_EQ(std::string(63, '1'), TMyString(LLONG_MAX, 2).c_str());
}

TEST(StringTest, CopiesAreDeep) {
    TMyString a("hello");
    TMyString b(a);
    // The new text has the same length, so even an overwrite in place would show through a shared
    // buffer.
    a = "HELLO";
    EXPECT_STREQ("hello", b.c_str());
    TMyString c;
    c = a;
    a.append("!");
    EXPECT_STREQ("HELLO", c.c_str());
}

TEST(StringTest, AssignmentOfOwnOrInnerText) {
    TMyString s("abcdef");
    // The argument points into the string's own buffer, which must not be released or cleared
    // before the text is taken from it.
    s = s.c_str();
    EXPECT_STREQ("abcdef", s.c_str());
    s = s.c_str() + 2; // overlaps the buffer it replaces
    EXPECT_STREQ("cdef", s.c_str());
    s = "a much longer text than before";
    EXPECT_STREQ("a much longer text than before", s.c_str());
    s = "";
    EXPECT_EQ(0, s.length());
    s = static_cast<const char *>(nullptr);
    EXPECT_STREQ("", s.c_str());
}

TEST(StringTest, AppendAndResize) {
    TMyString s;
    // append returns the string itself for chaining; null and empty pieces add nothing.
    s.append("ab").append(nullptr).append("").append("cd");
    EXPECT_STREQ("abcd", s.c_str());
    s.resize(6);
    EXPECT_EQ(4, s.length()); // new bytes are zero: the text is unchanged
    EXPECT_STREQ("abcd", s.c_str());
    s.resize(2);
    EXPECT_STREQ("ab", s.c_str());
    s.resize(0);
    EXPECT_STREQ("", s.c_str());
    s = "xyz";
    // A negative size counts as 0.
    s.resize(-4);
    EXPECT_EQ(0, s.length());
}

TEST(StringTest, CompareWithAndWithoutCase) {
    TMyString s("Name");
    EXPECT_EQ(0, s.compare("Name"));
    EXPECT_NE(0, s.compare("name"));
    EXPECT_EQ(0, s.compare("nAME", true));
    // The sign alone matters. A text that continues past the end of the other is the greater one,
    // and null sorts below "Name".
    EXPECT_LT(s.compare("Namf"), 0);
    EXPECT_GT(s.compare("Nam"), 0);
    EXPECT_GT(s.compare(nullptr), 0);
    // Only A-Z fold: bytes above 127 compare as they are.
    EXPECT_NE(0, TMyString("\xc3\x89").compare("\xc3\xa9", true));
    // '[' is 0x5b and '{' is 0x7b, 32 apart like a capital and its small letter. Folding by that
    // bit without a range check would make them equal.
    EXPECT_EQ(0, TMyString("[").compare("[", true));
    EXPECT_NE(0, TMyString("[").compare("{", true));
}

TEST(StringTest, FindFirstAndLast) {
    TMyString s("abcABCabc");
    EXPECT_EQ(0, s.find("abc"));
    // Starting at 1 skips the first match, and the "ABC" in the middle does not count because case
    // matters by default.
    EXPECT_EQ(6, s.find("abc", 1));
    EXPECT_EQ(1, s.find("BC", 0, true));
    EXPECT_EQ(-1, s.find("abd"));
    // An empty piece is not found, unlike with std::string::find.
    EXPECT_EQ(-1, s.find(""));
    EXPECT_EQ(-1, s.find("abc", 7));
    EXPECT_EQ(6, s.rfind("abc"));
    // The second argument of rfind is the case flag, not a start position as in find.
    EXPECT_EQ(7, s.rfind("BC", true));
    EXPECT_EQ(4, s.rfind("BC"));
    EXPECT_EQ(-1, s.rfind("abcABCabcX"));
}

TEST(StringTest, TrimAndCut) {
    struct Case {
        const char *text;
        const char *piece;
        // False removes at most one piece; true goes on while the piece is still there, so "xyxyz"
        // without "xy" on the left becomes "z".
        bool repeat;
        bool left;
        const char *want;
    } cases[] = {
        {"\\\\a\\b\\\\", "\\", false, true, "\\a\\b\\\\"},
        {"\\\\a\\b\\\\", "\\", true, true, "a\\b\\\\"},
        {"\\\\a\\b\\\\", "\\", false, false, "\\\\a\\b\\"},
        {"\\\\a\\b\\\\", "\\", true, false, "\\\\a\\b"},
        {"xyxyz", "xy", true, true, "z"},
        {"aaa", "a", true, false, ""},
        {"abc", "", true, true, "abc"},
    };
    for (const Case &c : cases) {
        TMyString s(c.text);
        if (c.left)
            s.TrimLeft(c.piece, c.repeat);
        else
            s.TrimRight(c.piece, c.repeat);
        EXPECT_STREQ(c.want, s.c_str()) << c.text << " / " << c.piece;
    }
    TMyString path("a\\b\\c");
    // Drops the last separator and all that follows it; a separator that does not occur leaves the
    // text unchanged.
    path.CutAtLast("\\");
    EXPECT_STREQ("a\\b", path.c_str());
    path.CutAtLast("/");
    EXPECT_STREQ("a\\b", path.c_str());
}

// --- the stored record ----------------------------------------------------

TEST(StringRecordTest, PlainRecordBytes) {
    TMyMemoryStream s;
    // An unscrambled record has key 0, so the text is stored as it is: 1 + 4 + 3 = 8 bytes. The
    // next record follows without a gap.
    TMyString("abc").SaveToStream(s, false);
    TMyString().SaveToStream(s, false);
    EXPECT_EQ(8 + 5, s.GetSize());
    EXPECT_EQ(std::string("\0", 1) + LE32(3) + "abc" + std::string("\0", 1) + LE32(0),
              Bytes(s, s.GetSize()));
}

TEST(StringRecordTest, EmptyStringIsFiveBytesAndLoadsEmpty) {
    TMyMemoryStream s;
    TMyString().SaveToStream(s, true);
    EXPECT_EQ(5, s.GetSize());
    // substr(1) skips the key byte, which varies with the random draw.
    EXPECT_EQ(LE32(0), Bytes(s, 5).substr(1));
    s.seek(0, 0);
    TMyString back("not empty");
    back.LoadFromStream(s);
    EXPECT_STREQ("", back.c_str());
    // Loading must stop right behind the record so that a following one can be read.
    EXPECT_EQ(5, s.GetPosition());
}

TEST(StringRecordTest, Key255RecordLoads) {
    TMyMemoryStream s;
    // Built by appending: g++ 12 warns falsely about "literal" + std::string here.
    std::string rec(1, '\xff');
    rec += LE32(3);
    // 'a' is 0x61 and is stored as 0x9e; the loader must apply the same XOR to get it back.
    rec += std::string{char('a' ^ 0xff), char('b' ^ 0xff), char('c' ^ 0xff)};
    s.write(rec.data(), int(rec.size()));
    s.seek(0, 0);
    TMyString back;
    back.LoadFromStream(s);
    EXPECT_STREQ("abc", back.c_str());
}

TEST(StringRecordTest, ScrambledRecordsNeverHaveKeyZeroAndRoundTrip) {
    // All 255 non-zero byte values, so that every key leaves some byte changed.
    std::string text;
    for (int b = 1; b < 256; ++b)
        text += char(b);
    // Find a seed whose first draw is 0, so the replacement key 255 is used too.
    unsigned zeroSeed = 1;
    for (;; ++zeroSeed) {
        srand(zeroSeed);
        if (rand() % 127 == 0) break;
    }
    bool saw255 = false;
    for (unsigned seed : {zeroSeed, 1u, 2u, 3u, 42u, 1000u, 65537u}) {
        // The search above used up draws, so the generator is seeded again and the save sees the
        // first draw of this seed.
        srand(seed);
        TMyMemoryStream s;
        TMyString(text.c_str()).SaveToStream(s, true);
        ASSERT_EQ(5 + int(text.size()), s.GetSize());
        unsigned char key = (unsigned char)s.Memory()[0];
        EXPECT_NE(0, key) << "seed " << seed;
        // Keys 1 to 126 are the non-zero remainders of 127, and 255 stands in for a remainder of
        // 0.
        EXPECT_TRUE(key <= 126 || key == 255) << int(key);
        saw255 |= key == 255;
        EXPECT_EQ(LE32(int32_t(text.size())), Bytes(s, 5).substr(1));
        // A text byte equal to the key is stored as 0: with key 5, the fifth byte becomes 0 at
        // offset 9. The length field, not a terminator, therefore has to mark the end.
        for (size_t i = 0; i < text.size(); ++i)
            ASSERT_EQ((unsigned char)(text[i] ^ key), (unsigned char)s.Memory()[5 + i]);
        s.seek(0, 0);
        TMyString back;
        back.LoadFromStream(s);
        EXPECT_EQ(text, back.c_str());
    }
    EXPECT_TRUE(saw255);
}

TEST(StringRecordTest, DamagedLengthRaisesInsteadOfAllocating) {
    struct Case {
        int32_t length;
        // Covers negative lengths, a length one byte beyond the data, and huge lengths with little
        // or nothing behind them.
        int textBytes; // bytes that follow the length field
    } cases[] = {{-1, 0}, {INT_MIN, 3}, {4, 3}, {INT_MAX, 10}, {0x7fff0000, 0}};
    for (const Case &c : cases) {
        TMyMemoryStream s;
        std::string rec =
            std::string("\0", 1) + LE32(c.length) + std::string(size_t(c.textBytes), 'x');
        s.write(rec.data(), int(rec.size()));
        s.seek(0, 0);
        // Old content shows that the length is checked before the target is changed.
        TMyString back("kept");
        ExpectRecord([&] { back.LoadFromStream(s); },
                     {"TMyString.BadStringRecord", "Invalid text record found in stream!",
                      "TMyString::LoadFromStream(TMyStream&)",
                      "TextLength = " + std::to_string(c.length) + "\nAvailableSize = " +
                          std::to_string(c.textBytes) + "\nStreamName = TMyMemoryStream Instance",
                      "The file is probably corrupted."});
        EXPECT_STREQ("kept", back.c_str());
    }
}

TEST(StringRecordTest, TruncatedHeaderRaisesReadError) {
    TMyMemoryStream s;
    // Holds the key byte and two of the four length bytes, so the failure comes from the stream's
    // own read check and not from the length check.
    s.write("\0\3\0", 3);
    s.seek(0, 0);
    TMyString back;
    EXPECT_EQ("TMyStream.ReadErr", qmtest::RaisedId([&] { back.LoadFromStream(s); }));
}

TEST(StringRecordTest, ShortWriteIsNotSilent) {
    qmtest::FailingStream s;
    // The record needs 8 bytes, so the budget runs out after the header and one text byte.
    s.writeBudget = 6;
    EXPECT_EQ("TMyStream.WriteErr",
              qmtest::RaisedId([&] { TMyString("abc").SaveToStream(s, false); }));
}

} // namespace
