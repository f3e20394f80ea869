// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <zlib.h>

#include "lz_quorvid.h"
#include "lz_quorvid_internal.h"
#include "pack_test_util.h"

using namespace PackTest;
using namespace LzQuorvid;

namespace {

// Three magic characters and a version byte. The damaged-input table expects LzBadHeader for
// versions 0 and 2 and for a lower-case first letter, so the match has to be exact.
const Bytes kHeader = {'X', 'Q', 'Z', 1};

// The status check is EXPECT rather than ASSERT because gtest's ASSERT macros need a function
// returning void. After a failed check the caller still gets whatever was written and carries on.
Bytes Pack(const Bytes &data, int level) {
    TMyMemoryStream source, packed;
    Load(source, data);
    EXPECT_EQ(Compress(source, packed, level), LzOk);
    return ReadAll(packed);
}

// Fills out whether or not decoding succeeded, so callers must look at the returned status before
// they trust the bytes.
int Unpack(const Bytes &packed, Bytes &out) {
    TMyMemoryStream source, unpacked;
    Load(source, packed);
    const int status = Decompress(source, unpacked);
    out = ReadAll(unpacked);
    return status;
}

// Adler-32 starts from 1, so empty data gives 1. That also holds when data() is null for an empty
// vector, since zlib returns the start value for a null buffer.
uint32_t Adler(const Bytes &data) {
    return uint32_t(adler32(1, data.data(), uInt(data.size())));
}

// The defaulted comparison covers all four fields, so a field that a token type does not use must
// have a fixed value. Literal, Match and End set such fields to 0; otherwise equal tokens could
// compare unequal.
struct TToken {
    int type;          // 1 literal run, 2 match, 0 end
    int size;          // literal count or match length
    int distance;      // match
    uint32_t checksum; // end
    bool operator==(const TToken &) const = default;
};

// Lets gtest print readable tokens when a comparison of token lists fails.
std::ostream &operator<<(std::ostream &os, const TToken &t) {
    return os << "{type " << t.type << ", size " << t.size << ", distance " << t.distance
              << ", checksum " << t.checksum << "}";
}

TToken Literal(int count) {
    return {1, count, 0, 0};
}
TToken Match(int length, int distance) {
    return {2, length, distance, 0};
}
TToken End(uint32_t checksum) {
    return {0, 0, 0, checksum};
}

// A second reader of the token stream, bit by bit and independent of the
// decoder: lists the tokens and rebuilds the unpacked bytes. Throws on anything
// the format does not allow, including non-zero padding.
struct TParsed {
    std::vector<TToken> tokens;
    Bytes data;
};

TParsed ParseTokens(const Bytes &packed) {
    // The size test comes first because std::equal reads four bytes from packed without checking
    // where it ends.
    if (packed.size() < 4 || !std::equal(kHeader.begin(), kHeader.end(), packed.begin()))
        throw std::runtime_error("bad header");
    // Position in bits from the start of packed; 32 skips the four header bytes.
    size_t bit = 32;
    // Reads an unsigned field with its lowest bit first, starting at the lowest unread bit of the
    // current byte, and moves bit past it. Fields may straddle bytes: after a 2-bit type and a
    // 15-bit count, the first literal byte starts at bit 1 of the third byte, so 'a' (0x61) shows
    // up there as 0xC2.
    auto field = [&](int width) {
        uint32_t v = 0;
        for (int k = 0; k < width; ++k, ++bit) {
            // Checked for every bit, so a field that begins inside the data but runs past its end
            // throws before the missing byte is touched.
            if (bit / 8 >= packed.size()) throw std::runtime_error("short");
            v |= uint32_t(packed[bit / 8] >> (bit % 8) & 1) << k;
        }
        return v;
    };
    TParsed out;
    for (;;) {
        const uint32_t type = field(2);
        if (type == 1) {
            // The count is stored less one: 15 bits hold 0 to 32767 and stand for runs of 1 to
            // 32768, so an empty run cannot be written.
            const int count = int(field(15)) + 1;
            for (int k = 0; k < count; ++k)
                out.data.push_back(uint8_t(field(8)));
            out.tokens.push_back(Literal(count));
        } else if (type == 2) {
            // Length is stored less 4 in 8 bits, giving 4 to 259; distance is stored less 1 in 15
            // bits, giving 1 to 32768. Separate statements keep the reads in stream order.
            const int length = int(field(8)) + 4;
            const int distance = int(field(15)) + 1;
            // Without this check the subtraction in the copy below would wrap around and index
            // outside the vector.
            if (size_t(distance) > out.data.size()) throw std::runtime_error("distance");
            // Copies one byte at a time and looks up the size afresh on each pass, so a match may
            // overlap its own output. With distance 1 and length 259, the last byte is repeated
            // 259 times.
            for (int k = 0; k < length; ++k)
                out.data.push_back(out.data[out.data.size() - size_t(distance)]);
            out.tokens.push_back(Match(length, distance));
        } else if (type == 0) {
            // The low half is read in its own statement because C++ does not fix the order in
            // which the operands of | are evaluated, and both calls advance the same bit position.
            const uint32_t low = field(16);
            out.tokens.push_back(End(low | field(16) << 16));
            break;
        } else {
            throw std::runtime_error("type 3");
        }
    }
    // Rounds the bits used up to whole bytes. Packed "abc" uses 32 + 17 + 24 + 34 = 107 bits,
    // which is 14 bytes. This is stricter than Decompress, which leaves bytes after the end token
    // unread and still returns LzOk.
    if ((bit + 7) / 8 != packed.size()) throw std::runtime_error("bytes after the end token");
    // Cannot run out of input: the size check above has shown that the rest of the last byte
    // exists. Each read advances bit, so the loop stops at the byte boundary.
    while (bit % 8)
        if (field(1)) throw std::runtime_error("padding not zero");
    return out;
}

// Takes the list by value so that the end token is added to a copy. The case tables reuse one list
// for several levels and would otherwise collect an end token on each pass.
std::vector<TToken> WithEnd(std::vector<TToken> tokens, const Bytes &data) {
    tokens.push_back(End(Adler(data)));
    return tokens;
}

} // namespace

// --- Packed form ----------------------------------------------------------

TEST(LzQuorvidFormat, EmptyInputIsHeaderAndEndTokenOfChecksumOne) {
    // The end token is type 0 in two bits followed by the 32-bit checksum 1, so the value is 1 <<
    // 2 = 4. Its 34 bits fill five bytes, with zero padding.
    EXPECT_EQ(Pack({}, 6), Concat(kHeader, {0x04, 0x00, 0x00, 0x00, 0x00}));
}

TEST(LzQuorvidFormat, AbcPacksToKnownBytes) {
    // Type 1 and stored count 2 give 1 | 2 << 2 = 0x09. The three letters follow, shifted up by
    // one bit (0x61 becomes 0xC2). The end token's type sits at bits 1 and 2 of the byte 0x38, and
    // the checksum 0x024D0127 starts at its bit 3: 0x0127 << 3 = 0x0938 and 0x024D << 3 = 0x1268.
    const Bytes expected =
        Concat(kHeader, {0x09, 0x00, 0xC2, 0xC4, 0xC6, 0x38, 0x09, 0x68, 0x12, 0x00});
    for (int level : {0, 6, 9})
        EXPECT_EQ(Pack(FromText("abc"), level), expected) << "level " << level;
}

TEST(LzQuorvidFormat, ThousandEqualBytesAreOneLiteralAndRunsAtDistanceOne) {
    const Bytes data(1000, 'q');
    // 1 + 3 * 259 + 222 = 1000. The last match is no multiple of four because it ends with the
    // input.
    const std::vector<TToken> expected = {Literal(1),    Match(259, 1), Match(259, 1),
                                          Match(259, 1), Match(222, 1), End(Adler(data))};
    for (int level : {0, 1, 6, 9}) {
        const TParsed parsed = ParseTokens(Pack(data, level));
        EXPECT_EQ(parsed.tokens, expected) << "level " << level;
        EXPECT_EQ(parsed.data, data);
    }
}

// Hand-worked token sequences of the greedy coder: matches are counted in whole
// groups of four, and the bytes past the last whole group only when all groups
// agree up to the end of the input.
TEST(LzQuorvidFormat, GreedyTokensOfSmallInputs) {
    struct TCase {
        const char *text;
        std::vector<TToken> tokens;
    };
    // In "xyzxyzxyzxyzxyzQ", 13 bytes remain after the literals: three whole groups and one byte.
    // The groups agree at distance 3, but 'Q' differs from 'x', so the match stays at 12 and 'Q'
    // becomes a literal.
    const TCase cases[] = {
        {"abcd", {Literal(4)}},
        {"abcdabcdabcd", {Literal(4), Match(8, 4)}},
        // "efgh" against "efgX" differs in the second group: 4, not 7.
        {"abcdefghabcdefgX", {Literal(8), Match(4, 8), Literal(4)}},
        // Only one whole group fits the rest of the input; the two bytes after it count.
        {"abcdefabcdef", {Literal(6), Match(6, 6)}},
        {"abcdefabcdeX", {Literal(6), Match(5, 6), Literal(1)}},
        {"xyzxyzxyzxyzxyzQ", {Literal(3), Match(12, 3), Literal(1)}},
    };
    for (const TCase &c : cases) {
        const Bytes data = FromText(c.text);
        for (int level : {0, 9}) {
            const TParsed parsed = ParseTokens(Pack(data, level));
            EXPECT_EQ(parsed.tokens, WithEnd(c.tokens, data)) << c.text << " level " << level;
            EXPECT_EQ(parsed.data, data) << c.text;
        }
    }
}

// The newest candidate is the shorter match: level 0 looks at one candidate
// only; level 1 stops at 8 bytes ("enough"), level 3 goes on to the longer one.
TEST(LzQuorvidFormat, ChainLimitAndEnoughLengthFollowTheLevel) {
    struct TCase {
        const char *text;
        std::vector<int> levels;
        std::vector<TToken> tokens;
    };
    // At position 16 the newest "abcd" is at 8 and gives 4 bytes; the one at 0 gives 8. A coder
    // that tries just the newest takes the 4 and then needs a second match, at distance 16, for
    // the closing "XXXX".
    const char *const twoCandidates = "abcdXXXXabcdYYYYabcdXXXX";
    // At position 24 the candidate at 12 gives 8 bytes and the one at 0 gives 12. Stopping at the
    // first leaves "ZZZZ" for another match at distance 24.
    const char *const enoughLength = "abcdXXXXZZZZabcdXXXXYYYYabcdXXXXZZZZ";
    const TCase cases[] = {
        {twoCandidates, {0}, {Literal(8), Match(4, 8), Literal(4), Match(4, 8), Match(4, 16)}},
        {twoCandidates, {1, 6, 9}, {Literal(8), Match(4, 8), Literal(4), Match(8, 16)}},
        {enoughLength,
         {0, 1, 2},
         {Literal(12), Match(8, 12), Literal(4), Match(8, 12), Match(4, 24)}},
        {enoughLength, {3, 9}, {Literal(12), Match(8, 12), Literal(4), Match(12, 24)}},
    };
    for (const TCase &c : cases) {
        const Bytes data = FromText(c.text);
        for (int level : c.levels) {
            const TParsed parsed = ParseTokens(Pack(data, level));
            EXPECT_EQ(parsed.tokens, WithEnd(c.tokens, data)) << c.text << " level " << level;
            EXPECT_EQ(parsed.data, data);
        }
    }
}

TEST(LzQuorvidFormat, IncompressibleInputUsesLiteralRunsOfAtMostTheWindow) {
    const Bytes data = RandomBytes(100000, 7);
    const TParsed parsed = ParseTokens(Pack(data, 9));
    EXPECT_EQ(parsed.data, data);
    int longest = 0;
    // Random data may hold a few four-byte repeats by chance, so the test allows almost 100 bytes
    // outside literal runs instead of demanding none.
    size_t literalBytes = 0;
    for (const TToken &t : parsed.tokens)
        if (t.type == 1) {
            EXPECT_LE(t.size, 32768);
            longest = std::max(longest, t.size);
            literalBytes += size_t(t.size);
        }
    // Together with the upper bound above, this shows that the largest run the 15-bit count can
    // express really occurs.
    EXPECT_EQ(longest, 32768);
    EXPECT_GT(literalBytes, data.size() - 100);
}

// Inputs that fit one window fill: every match stops at a whole group of four,
// at 259, or at the end of the input.
TEST(LzQuorvidFormat, MatchLengthsAreWholeGroupsUnlessCutByALimit) {
    const Bytes data = TextBytes(30000, 3);
    for (int level : {0, 4, 9}) {
        const TParsed parsed = ParseTokens(Pack(data, level));
        ASSERT_EQ(parsed.data, data);
        // Unpacked position at which the current token starts. Literal and match sizes both
        // advance it, and the end token adds 0.
        size_t at = 0;
        int matches = 0;
        for (const TToken &t : parsed.tokens) {
            if (t.type == 2) {
                ++matches;
                EXPECT_GE(t.size, 4);
                // 259 is 64 groups of four plus 3, so the length limit can cut a match inside a
                // group, as can the end of the input.
                const bool cut = t.size == 259 || at + size_t(t.size) == data.size();
                EXPECT_TRUE(t.size % 4 == 0 || cut) << "match of " << t.size << " at " << at;
            }
            at += size_t(t.size);
        }
        // Keeps the test from passing merely because hardly any match was produced.
        EXPECT_GT(matches, 100) << "level " << level;
    }
}

// --- Round trips ----------------------------------------------------------

namespace {

struct TInput {
    const char *name;
    Bytes data;
};

// The names serve only as failure messages. The random and text generators get fixed seeds.
std::vector<TInput> RoundTripInputs() {
    std::vector<TInput> inputs;
    inputs.push_back({"empty", {}});
    inputs.push_back({"one byte", {0x00}});
    inputs.push_back({"three bytes", FromText("xyz")});
    inputs.push_back({"four equal bytes", Bytes(4, 0xFF)});
    inputs.push_back({"zeros 100000", Bytes(100000, 0)});
    inputs.push_back({"text 200000", TextBytes(200000, 11)});
    inputs.push_back({"random 70000", RandomBytes(70000, 12)});
    // Sizes around the window and the refill threshold.
    for (size_t n : {32768u - 1, 32768u, 32768u + 518u, 3u * 32768u + 517u, 3u * 32768u + 519u})
        inputs.push_back({"text around a window size", TextBytes(n, n)});
    // A random block repeated at exactly the largest distance, and one byte beyond it.
    for (size_t gap : {0u, 1u}) {
        // With gap 0 the second copy lies 32768 bytes behind the first, the largest distance the
        // 15-bit field can hold. With gap 1 it lies at 32769, which no match can express.
        Bytes block = RandomBytes(32768, 20 + gap);
        Bytes data = block;
        data.resize(data.size() + gap, 'g');
        data.insert(data.end(), block.begin(), block.end());
        inputs.push_back({gap ? "repeat at distance 32769" : "repeat at distance 32768", data});
    }
    // Row r counts up in steps of r % 7 + 1, wrapping at 256; row 1 is 0, 2, 4 to 254 and then
    // starts again at 0. The rows repeat after seven, that is every 1792 bytes, well within reach
    // of a match.
    Bytes all;
    for (int r = 0; r < 600; ++r)
        for (int b = 0; b < 256; ++b)
            all.push_back(uint8_t(b * (r % 7 + 1)));
    inputs.push_back({"byte ramps", all});
    Bytes mixed = TextBytes(50000, 30);
    // The noise is longer than the largest match distance, so text after it cannot refer back to
    // the text before it.
    const Bytes noise = RandomBytes(40000, 31);
    mixed.insert(mixed.begin() + 20000, noise.begin(), noise.end());
    mixed.insert(mixed.end(), 70000, 'z');
    inputs.push_back({"text, noise and a long run", mixed});
    return inputs;
}

} // namespace

TEST(LzQuorvidRoundTrip, EveryInputAtEveryLevel) {
    for (const TInput &input : RoundTripInputs()) {
        for (int level = 0; level <= 9; ++level) {
            const Bytes packed = Pack(input.data, level);
            Bytes out;
            ASSERT_EQ(Unpack(packed, out), LzOk) << input.name << " level " << level;
            ASSERT_EQ(out, input.data) << input.name << " level " << level;
            // Reading the tokens a second way catches a mistake that coder and decoder share and
            // that would cancel out in a plain round trip. A throw here makes gtest fail the test.
            ASSERT_EQ(ParseTokens(packed).data, input.data) << input.name << " level " << level;
        }
    }
}

TEST(LzQuorvidRoundTrip, AppendsAtTheStreamPositions) {
    const Bytes data = TextBytes(5000, 2);
    TMyMemoryStream source, packed, unpacked;
    Load(source, Concat(FromText("skip"), data));
    // Compress has to start at the current position: the four bytes of "skip" must not reach the
    // packed data.
    source.seek(4, 0);
    packed.write("pre", 3);
    ASSERT_EQ(Compress(source, packed, 6), LzOk);
    EXPECT_EQ(source.GetAvailable(), 0);
    const Bytes all = ReadAll(packed);
    ASSERT_EQ(Bytes(all.begin(), all.begin() + 3), FromText("pre"));
    // The packed bytes must not depend on where in either stream they begin.
    EXPECT_EQ(Bytes(all.begin() + 3, all.end()), Pack(data, 6));

    // Moves past "pre", because Decompress expects the header at the current read position.
    packed.seek(3, 0);
    unpacked.write("out:", 4);
    ASSERT_EQ(Decompress(packed, unpacked), LzOk);
    EXPECT_EQ(ReadAll(unpacked), Concat(FromText("out:"), data));
}

TEST(LzQuorvidLevels, LevelsOutsideTheTableAreClamped) {
    const Bytes data = TextBytes(60000, 5);
    EXPECT_EQ(Pack(data, -3), Pack(data, 0));
    EXPECT_EQ(Pack(data, 42), Pack(data, 9));
    // Without this, a coder that ignored its level would pass the two checks above.
    EXPECT_NE(Pack(data, 0), Pack(data, 9));
}

TEST(LzQuorvidLevels, LevelsZeroAndNineUnpackToTheSameBytes) {
    const Bytes data = Concat(TextBytes(150000, 8), RandomBytes(5000, 9));
    const Bytes fast = Pack(data, 0), small = Pack(data, 9);
    EXPECT_LT(fast.size(), data.size() * 3 / 4);
    EXPECT_LT(small.size(), data.size() / 2);
    Bytes outFast, outSmall;
    ASSERT_EQ(Unpack(fast, outFast), LzOk);
    ASSERT_EQ(Unpack(small, outSmall), LzOk);
    EXPECT_EQ(outFast, data);
    EXPECT_EQ(outSmall, outFast);
}

// Positions are lowered now and then so that inputs past 2 GiB work; here that
// happens every 64 KiB and must not change a single packed byte.
TEST(LzQuorvidLevels, LoweringPositionsKeepsThePackedBytes) {
    // 670000 bytes, about ten times 64 KiB, so positions are lowered repeatedly within one run.
    const Bytes data = Concat(TextBytes(600000, 40), RandomBytes(70000, 41));
    for (int level : {0, 6, 9}) {
        TMyMemoryStream source, packed;
        Load(source, data);
        ASSERT_EQ(Internal::Compress(source, packed, level, 3 * 32768), LzOk);
        EXPECT_EQ(ReadAll(packed), Pack(data, level)) << "level " << level;
    }
}

// --- Damaged input --------------------------------------------------------

TEST(LzQuorvidDecode, DamagedInputTable) {
    const Bytes abc = Pack(FromText("abc"), 6); // header, 09 00 C2 C4 C6 38 09 68 12 00
    // Offsets include the four header bytes: 6 is the byte holding 'a', where 0xC4 decodes to 'b';
    // 11 and 12 hold parts of the low and high checksum halves.
    auto changed = [&](size_t at, uint8_t value) {
        Bytes b = abc;
        b[at] = value;
        return b;
    };
    struct TCase {
        const char *name;
        Bytes input;
        int status;
    };
    // In "match beyond the unpacked bytes", 01 00 C2 and the lowest bit of 04 are a run of one
    // byte, 'a'. The rest of 04 gives type 2 and, with the low bits of 08, stored length 0,
    // meaning 4. Bit 3 of 08 is stored distance 1, meaning 2, while just one byte has been
    // unpacked.
    const TCase cases[] = {
        {"nothing", {}, LzBadHeader},
        {"two bytes", FromText("XQ"), LzBadHeader},
        {"magic without version", FromText("XQZ"), LzBadHeader},
        {"version 2", changed(3, 2), LzBadHeader},
        {"version 0", changed(3, 0), LzBadHeader},
        {"lower-case magic", changed(0, 'x'), LzBadHeader},
        {"header only", kHeader, LzTruncated},
        {"token type 3", Concat(kHeader, {0x03}), LzBadToken},
        {"literal run without its bytes", Concat(kHeader, {0x09, 0x00}), LzTruncated},
        {"literal run cut in its count", Concat(kHeader, {0x09}), LzTruncated},
        {"match before any byte", Concat(kHeader, {0x02, 0x00, 0x00, 0x00}), LzBadDistance},
        // literal "a", then a match at distance 2 with only one byte unpacked
        {"match beyond the unpacked bytes",
         Concat(kHeader, {0x01, 0x00, 0xC2, 0x04, 0x08, 0x00, 0x00}), LzBadDistance},
        {"match cut in its length", Concat(kHeader, {0x01, 0x00, 0xC2, 0x04}), LzTruncated},
        {"end token cut", Bytes(abc.begin(), abc.end() - 2), LzTruncated},
        {"literal byte changed", changed(6, 0xC4), LzBadChecksum},
        {"checksum changed", changed(11, 0x6A), LzBadChecksum},
        {"checksum high half changed", changed(12, 0x13), LzBadChecksum},
        {"bytes after the end token are not read", Concat(abc, {0xFF, 0xFF, 0x03}), LzOk},
    };
    for (const TCase &c : cases) {
        Bytes out;
        EXPECT_EQ(Unpack(c.input, out), c.status) << c.name;
        if (c.status == LzOk) {
            EXPECT_EQ(out, FromText("abc")) << c.name;
        }
    }
}

// Under four bytes the header is incomplete; from four on the tokens seen are valid but stop
// early. Losing just the last byte is enough, as it holds at least one checksum bit.
TEST(LzQuorvidDecode, EveryProperPrefixFails) {
    const Bytes data = Concat(Bytes(1000, 'q'), TextBytes(3000, 50));
    const Bytes packed = Pack(data, 6);
    for (size_t n = 0; n < packed.size(); ++n) {
        Bytes out;
        EXPECT_EQ(Unpack(Bytes(packed.begin(), packed.begin() + long(n)), out),
                  n < 4 ? LzBadHeader : LzTruncated)
            << "prefix of " << n << " bytes";
    }
}

// Whatever single bit is flipped, the decoder either fails or delivers exactly the
// original bytes (a flip in the padding of the last byte changes nothing).
TEST(LzQuorvidDecode, SingleBitFlipsNeverPassWithWrongBytes) {
    const Bytes data = Concat(TextBytes(2500, 60), RandomBytes(100, 61));
    const Bytes packed = Pack(data, 9);
    int failures = 0;
    // Covers header, tokens, checksum and padding alike. A flipped distance may also happen to
    // point at equal bytes, which is a correct result too.
    for (size_t bit = 0; bit < packed.size() * 8; ++bit) {
        Bytes damaged = packed;
        damaged[bit / 8] ^= uint8_t(1u << (bit % 8));
        Bytes out;
        const int status = Unpack(damaged, out);
        if (status == LzOk) {
            EXPECT_EQ(out, data) << "bit " << bit;
        } else {
            ++failures;
        }
    }
    // Guards against a decoder that accepts nearly everything: for 1000 packed bytes, more than
    // 7200 of the 8000 flips would have to fail.
    EXPECT_GT(failures, int(packed.size() * 8) * 9 / 10);
}

// --- Failing destinations -------------------------------------------------

TEST(LzQuorvidWrite, ShortWritesAreReportedInBothDirections) {
    // The 80000 random bytes hardly shrink, so the packed form exceeds the largest budget, 70000,
    // and so do the 180000 unpacked bytes. Every budget therefore falls short in both directions.
    const Bytes data = Concat(RandomBytes(80000, 70), TextBytes(100000, 71));
    const Bytes packed = Pack(data, 6);
    for (int budget : {0, 3, 1000, 32768, 70000}) {
        TMyMemoryStream source;
        Load(source, data);
        TFailingSink packSink(budget);
        EXPECT_EQ(Compress(source, packSink, 6), LzWriteFailed) << "budget " << budget;

        Load(source, packed);
        TFailingSink unpackSink(budget);
        EXPECT_EQ(Decompress(source, unpackSink), LzWriteFailed) << "budget " << budget;
    }
    // A destination that takes everything passes.
    TMyMemoryStream source;
    Load(source, packed);
    // Room for exactly the unpacked size, the smallest budget that must succeed.
    TFailingSink roomy(int(data.size()));
    EXPECT_EQ(Decompress(source, roomy), LzOk);
}

TEST(LzQuorvidStatus, EveryStatusHasItsOwnText) {
    const int statuses[] = {LzOk,          LzBadHeader,   LzBadToken,   LzTruncated,
                            LzBadDistance, LzBadChecksum, LzWriteFailed};
    // A set drops duplicates, so two statuses sharing a text would make it smaller than the list.
    // The text for the unknown status -99 must differ from all of them.
    std::set<std::string> texts;
    for (int s : statuses)
        texts.insert(StatusText(s));
    EXPECT_EQ(texts.size(), std::size(statuses));
    EXPECT_EQ(texts.count(StatusText(-99)), 0u);
}
