// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <zlib.h>

#include "my_exception.h"
#include "my_zlib.h"
#include "pack_test_util.h"

using namespace PackTest;

namespace {

// A status mismatch is only recorded, so the packed bytes come back in any case; a caller that
// expects a refusal can then check that nothing was written.
Bytes ZPack(const Bytes &data, int level, int expectStatus = TMyZlib::StatusOk) {
    TMyMemoryStream source, packed;
    Load(source, data);
    TMyZlib zlib;
    EXPECT_EQ(zlib.Compress(source, packed, level), expectStatus);
    return ReadAll(packed);
}

// The status goes back unchecked because the damage tests expect failures; out then holds whatever
// was written before the error.
int ZUnpack(const Bytes &packed, Bytes &out) {
    TMyMemoryStream source, unpacked;
    Load(source, packed);
    TMyZlib zlib;
    const int status = zlib.Decompress(source, unpacked);
    out = ReadAll(unpacked);
    return status;
}

// zlib's own one-call functions as the reference.
Bytes Compress2(const Bytes &data, int level) {
    // compressBound gives the worst-case size. compress2 replaces it with the length really used,
    // and the resize cuts the buffer to that.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), level), Z_OK);
    out.resize(size);
    return out;
}

int Uncompress(const Bytes &packed, size_t expectedSize, Bytes &out) {
    // The spare byte lets a stream that unpacks to one byte too many show up as a longer result,
    // and it keeps the buffer from being empty when expectedSize is 0.
    uLongf size = uLongf(expectedSize + 1);
    out.assign(size, 0);
    const int status = uncompress(out.data(), &size, packed.data(), uLong(packed.size()));
    out.resize(size);
    return status;
}

// The seeds are fixed, so a failing input is the same on every run.
std::vector<std::pair<const char *, Bytes>> Inputs() {
    return {
        {"empty", {}},
        {"abc", FromText("abc")},
        {"text", TextBytes(300000, 1)},
        {"random", RandomBytes(50000, 2)},
        {"zeros", Bytes(1 << 20, 0)}, // 1 MiB from about 1 KiB: much output per input
    };
}

} // namespace

TEST(MyZlib, RoundTripsAndStoresStandardZlibStreams) {
    for (const auto &[name, data] : Inputs()) {
        // Level 0 stores without compressing, and -1 selects zlib's default level.
        for (int level : {0, 1, 6, 9, -1}) {
            const Bytes packed = ZPack(data, level);
            // Fatal, because the next checks index the two header bytes; even empty input must
            // produce them.
            ASSERT_GE(packed.size(), 2u);
            // CMF 0x78: deflate with a 32 KiB window; the header check passes.
            EXPECT_EQ(packed[0], 0x78) << name;
            // For example, 0x78 0x9C is 120 * 256 + 156 = 30876 = 31 * 996.
            EXPECT_EQ((packed[0] * 256 + packed[1]) % 31, 0) << name;

            Bytes viaZlib, viaUs;
            EXPECT_EQ(Uncompress(packed, data.size(), viaZlib), Z_OK) << name << " " << level;
            EXPECT_EQ(viaZlib, data) << name << " level " << level;
            EXPECT_EQ(ZUnpack(packed, viaUs), TMyZlib::StatusOk) << name << " level " << level;
            EXPECT_EQ(viaUs, data) << name << " level " << level;
        }
    }
}

// compress2 uses window bits 15, memory level 8 and the default strategy; the
// same parameters give the same bytes.
TEST(MyZlib, PacksLikeCompress2AtTheSameLevel) {
    const Bytes data = TextBytes(200000, 3);
    for (int level : {1, 6, 9})
        EXPECT_EQ(ZPack(data, level), Compress2(data, level)) << "level " << level;
}

TEST(MyZlib, UnpacksStreamsOfZlibItself) {
    const Bytes data = Concat(TextBytes(100000, 4), RandomBytes(20000, 5));
    Bytes out;
    ASSERT_EQ(ZUnpack(Compress2(data, 9), out), TMyZlib::StatusOk);
    EXPECT_EQ(out, data);
}

TEST(MyZlib, LevelsZlibRefusesAreAStreamError) {
    // zlib takes levels -1 to 9, so these are the nearest values outside each end.
    for (int level : {10, -2})
        EXPECT_TRUE(ZPack(FromText("abc"), level, TMyZlib::StatusStreamError).empty());
}

TEST(MyZlib, DamagedStreamsFail) {
    const Bytes good = ZPack(TextBytes(4000, 6), 6);
    // Works on a copy, so good stays intact for the later cases and the prefix loop.
    auto changed = [&](size_t at, uint8_t mask) {
        Bytes b = good;
        b[at] ^= mask;
        return b;
    };
    struct TCase {
        const char *name;
        Bytes input;
        int status;
    };
    // "plain text" fails at the header, since the low four bits of 'p' (0x70) do not name deflate.
    // 0x78 0xBB passes the header check (30907 = 31 * 997) but has the dictionary bit 0x20 set.
    // The last four bytes of a stream are its Adler-32.
    const TCase cases[] = {
        {"nothing", {}, TMyZlib::StatusDataError},
        {"not zlib", FromText("plain text, not packed"), TMyZlib::StatusDataError},
        {"header only", {0x78, 0x9C}, TMyZlib::StatusDataError},
        {"preset dictionary",
         {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00},
         TMyZlib::StatusDataError},
        {"Adler-32 changed", changed(good.size() - 1, 0x01), TMyZlib::StatusDataError},
        {"trailer missing", Bytes(good.begin(), good.end() - 4), TMyZlib::StatusDataError},
        {"bytes after the stream are ignored", Concat(good, FromText("tail")), TMyZlib::StatusOk},
    };
    for (const TCase &c : cases) {
        Bytes out;
        EXPECT_EQ(ZUnpack(c.input, out), c.status) << c.name;
    }
    // Every proper prefix, from no bytes to all but one. Cuts inside the trailer matter most: the
    // content is already complete there, yet the status must still be an error.
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes out;
        EXPECT_EQ(ZUnpack(Bytes(good.begin(), good.begin() + long(n)), out),
                  TMyZlib::StatusDataError)
            << "prefix of " << n << " bytes";
    }
}

// A failing destination raises the stream's own record, and the object stays usable
// (zlib's state is ended on the way out; the leak checker would see it otherwise).
TEST(MyZlib, FailingDestinationRaisesTheWriteRecord) {
    // Random bytes hardly shrink, so the output far exceeds the sink's 100 bytes in both
    // directions.
    const Bytes data = RandomBytes(40000, 7);
    const Bytes packed = ZPack(data, 6);
    // One object serves both failing calls and the final good one, so state left behind by a
    // failure would show.
    TMyZlib zlib;
    TMyMemoryStream source;
    for (int direction = 0; direction < 2; ++direction) {
        // Reloaded each time, as the failed call before may have read part of the source.
        Load(source, direction == 0 ? data : packed);
        TFailingSink sink(100);
        try {
            if (direction == 0)
                zlib.Compress(source, sink, 6);
            else
                zlib.Decompress(source, sink);
            ADD_FAILURE() << "no raise, direction " << direction;
        } catch (const EMyLocaleException &e) {
            EXPECT_STREQ(e.Id(), "TMyStream.WriteErr");
        }
    }
    TMyMemoryStream out;
    Load(source, data);
    ASSERT_EQ(zlib.Compress(source, out, 6), TMyZlib::StatusOk);
    // packed came from a separate, unused object, so equal bytes show that the two failures left
    // no trace.
    EXPECT_EQ(ReadAll(out), packed);
}
