// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Key wrapping and sealed streams: round trips at every chunk boundary, a
// table of tamperings that must each be refused as damage, and passwords.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "my_exception.h"
#include "my_tools.h"
#include "pack_test_util.h"
#include "qbx_crypto.h"

namespace {

using namespace QbxCrypto;
using PackTest::Bytes;

// Cheap parameters: the derivation is tested for what it does, not its cost.
const TKdfParams kFast{1, 8u << 20};
// An int32_t, so sizes such as 97 * C + 5 in the tests below are worked out in int; a multiple
// added here must stay below 2^31 before it is widened.
constexpr int32_t C = kChunkSize;

// Fills key with the content key that belongs to the returned record; a second call with the same
// password yields another key and key id. The length comes from strlen, so a password with a NUL
// inside would be cut there.
TKeyRecord MakeRecord(TSecretKey &key, const char *password = "bank pin 4711") {
    return CreateKeyRecord(password, std::strlen(password), kFast, key);
}

// The defaults give kind 0 in the current stream version. Tests about one version name it, and
// tests that want the sink to open the stream itself must pass kind -1, since kind 0 makes it
// spill.
Bytes Seal(const TSecretKey &key, const TBinding &binding, const Bytes &plain, int32_t kind = 0,
           int version = kStreamVersion) {
    TMyMemoryStream in, out;
    PackTest::Load(in, plain);
    SealStream(key, kind, binding, in, out, version);
    return PackTest::ReadAll(out);
}

// Opens sealed; *passed gets what reached the destination, also on a raise.
Bytes Open(const TSecretKey &key, const TBinding &binding, const Bytes &sealed,
           Bytes *passed = nullptr, int32_t expectedKind = TOpenReader::kAnyKind) {
    TMyMemoryStream in, out;
    PackTest::Load(in, sealed);
    // Plaintext goes out while later chunks are still unread, so a raise can come after some of it
    // was written. The handler saves that part for the caller's checks and rethrows the same
    // exception, which keeps its id for IdOf.
    try {
        OpenStream(key, binding, in, out, expectedKind);
    } catch (...) {
        if (passed) *passed = PackTest::ReadAll(out);
        throw;
    }
    Bytes result = PackTest::ReadAll(out);
    if (passed) *passed = result;
    return result;
}

// Turns the outcome of f into a string, so a table can compare success and failure alike. An
// exception of another type is not caught here and fails the test that called.
std::string IdOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const EMyLocaleException &e) {
        return e.Id();
    }
    return "(no error)";
}

TEST(CryptoStream, RoundTripsAtChunkBoundaries) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    // The size in the binding is 0 while the streams below hold up to 70 * C + 5 bytes. It is a
    // value both sides must agree on, not a limit on what is sealed.
    const TBinding binding = ContentBinding(record, 101, 0);
    // Version 2 hands the workers 32 chunks at a time: sizes around that too.
    for (int version : {1, 2})
        for (int64_t n : {0, 1, C - 1, C, C + 1, 2 * C, 3 * C + 5, 10 * C + C / 2, 32 * C - 1,
                          32 * C, 32 * C + 1, 64 * C, 70 * C + 5}) {
            SCOPED_TRACE("version " + std::to_string(version) + " size " + std::to_string(n));
            // The seed depends on the size, so two sizes do not share a prefix of content.
            const Bytes plain = PackTest::RandomBytes(size_t(n), uint64_t(n) + 7);
            const Bytes sealed = Seal(key, binding, plain, 255, version);
            EXPECT_EQ(int64_t(sealed.size()), SealedSize(n, version));
            EXPECT_EQ(sealed[3], version);
            // The plaintext does not appear in the sealed bytes.
            if (n >= 64) {
                // The search takes the first 64 plaintext bytes. Shorter content is skipped, as
                // begin() + 64 would pass its end, and a needle of a byte or two would turn up by
                // chance.
                EXPECT_EQ(
                    std::search(sealed.begin(), sealed.end(), plain.begin(), plain.begin() + 64),
                    sealed.end());
            }
            EXPECT_EQ(Open(key, binding, sealed), plain);
            // The helper above accepts whatever kind the header has. This second opening demands
            // 255, the kind given to Seal, and checks that OpenStream hands the same number back.
            TMyMemoryStream in, out;
            PackTest::Load(in, sealed);
            EXPECT_EQ(OpenStream(key, binding, in, out, 255), 255);
        }
}

TEST(CryptoStream, WriterAndReaderTakeAnyPieceSizes) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    const TBinding binding = IndexBinding(record);
    for (int version : {1, 2})
        for (int piece : {1, 7777, C - 1, C, C + 1, 3 * C, 32 * C, 33 * C}) {
            SCOPED_TRACE("version " + std::to_string(version) + " piece " + std::to_string(piece));
            // 40 chunks go past one batch of 32 in version 2, while 4 are enough for version 1,
            // which works chunk by chunk. The 3 extra bytes make the final chunk a short one.
            const Bytes plain = PackTest::RandomBytes(size_t((version == 2 ? 40 : 4) * C + 3), 11);
            if (piece == 1 && version == 2) continue; // 2.5 million calls: slow under the sanitizer
            TMyMemoryStream sealed;
            {
                // The writer lives in its own block, so it is gone before the sealed stream is
                // measured and read back.
                TSealWriter writer(key, -1, binding, sealed, version);
                for (size_t at = 0; at < plain.size(); at += size_t(piece))
                    writer.write(plain.data() + at,
                                 int(std::min(plain.size() - at, size_t(piece))));
                // Written() counts the plaintext taken in, not what has been sealed: before Finish
                // it already includes the last 3 bytes, which still wait for their final chunk.
                EXPECT_EQ(writer.Written(), int64_t(plain.size()));
                // Finish seals the final chunk. Without it the stream has no valid end and is
                // refused, as the next test shows.
                writer.Finish();
            }
            EXPECT_EQ(int64_t(sealed.GetSize()), SealedSize(int64_t(plain.size()), version));
            sealed.seek(0, 0);
            // The last argument is the kind the reader insists on; it matches the -1 given to the
            // writer.
            TOpenReader reader(key, binding, sealed, -1);
            EXPECT_EQ(reader.Kind(), -1);
            Bytes got;
            std::vector<uint8_t> buffer(static_cast<size_t>(piece));
            for (;;) {
                // A read may return less than piece, so the returned count is what gets appended.
                // Zero or a negative value ends the loop; damage shows up as an exception instead.
                const int n = reader._read(buffer.data(), piece);
                if (n <= 0) break;
                got.insert(got.end(), buffer.begin(), buffer.begin() + n);
            }
            EXPECT_TRUE(reader.AtEnd());
            EXPECT_EQ(got, plain);
        }
}

TEST(CryptoStream, WriterWithoutFinishLeavesARefusedStream) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    const TBinding binding = IndexBinding(record);
    TMyMemoryStream sealed;
    {
        // The writer is destroyed without Finish, as happens when an exception unwinds through a
        // caller. Of the 2 * C + 9 bytes given, the two full chunks are out and the 9 bytes are
        // dropped, so no final chunk marks the end.
        TSealWriter writer(key, 0, binding, sealed, 1);
        const Bytes plain = PackTest::RandomBytes(size_t(2 * C + 9), 3);
        writer.write(plain.data(), int(plain.size()));
    }
    const Bytes bytes(sealed.Memory(), sealed.Memory() + sealed.GetSize());
    Bytes passed;
    EXPECT_EQ(IdOf([&] { Open(key, binding, bytes, &passed); }), "TQbxCrypto.DamagedStream");
    EXPECT_EQ(passed.size(), size_t(2 * C)); // the two whole chunks written, nothing more
}

// Offsets of chunk k's sealed bytes (version 1).
size_t ChunkAt(int k) {
    // Works because the chunks before the final one are full, so they sit at a fixed stride after
    // the header. ChunkAt(1) - 1 is therefore the last byte of chunk 0, and ChunkAt(3) the start
    // of the final chunk in the test below.
    return size_t(kStreamHeaderSize) + size_t(k) * size_t(C + kChunkOverhead);
}

// Version 1, still read in documents written before version 2.
TEST(CryptoStream, EveryTamperingIsDamage) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    const TBinding binding = ContentBinding(record, 230, 3 * C + 100);
    const Bytes plain = PackTest::RandomBytes(size_t(3 * C + 100), 5); // chunks 0..3, 3 is final
    const Bytes sealed = Seal(key, binding, plain, 0, 1);
    // An assertion that stops the test: the offsets in the table rest on this layout, and with
    // another one the flips would hit other fields than their names say, or fall outside the
    // buffer.
    ASSERT_EQ(sealed.size(), ChunkAt(3) + 100 + kChunkOverhead);
    // Both helpers return a function that holds its offset by value, since the table runs it
    // later. A flip changes one bit, the smallest change there is, and leaves the length alone.
    auto flip = [](size_t at) { return [at](Bytes &b) { b[at] ^= 0x01; }; };
    auto cut = [](size_t to) { return [to](Bytes &b) { b.resize(to); }; };
    // Copies chunk k out of the untouched stream, not out of the bytes being changed. Chunk 3 is
    // the short final one, so it ends where the stream does instead of at the next chunk's offset.
    auto chunk = [&](int k) {
        const size_t end = k == 3 ? sealed.size() : ChunkAt(k + 1);
        return Bytes(sealed.begin() + long(ChunkAt(k)), sealed.begin() + long(end));
    };
    struct TCase {
        const char *name;
        std::function<void(Bytes &)> tamper;
    };
    // Three families: one changed bit, a stream cut to a shorter length, and chunks that are
    // genuine by themselves but moved, repeated, dropped or added. The last family shows that a
    // valid MAC is not enough; a chunk's place in the stream counts too.
    const std::vector<TCase> cases = {
        {"magic", flip(0)},
        {"version", flip(3)},
        {"kind", flip(4)},
        {"chunk size", flip(9)},
        {"secretstream header", flip(20)},
        {"first chunk's tag byte", flip(ChunkAt(0))},
        {"first chunk's text", flip(ChunkAt(0) + 500)},
        {"first chunk's MAC", flip(ChunkAt(1) - 1)},
        {"middle chunk", flip(ChunkAt(2) + 1234)},
        {"final chunk", flip(ChunkAt(3) + 50)},
        {"last byte", flip(sealed.size() - 1)},
        {"header cut short", cut(20)},
        {"nothing but the header", cut(size_t(kStreamHeaderSize))},
        {"empty", cut(0)},
        {"last byte cut", cut(sealed.size() - 1)},
        {"final chunk cut off", cut(ChunkAt(3))},
        {"cut inside a chunk", cut(ChunkAt(2) + 10)},
        {"chunks 0 and 1 swapped",
         [&](Bytes &b) {
             // Chunks 0 and 1 are both full, so the swap keeps the length and the offsets of the
             // chunks after them. The order is the one thing that is wrong.
             const Bytes c0 = chunk(0), c1 = chunk(1);
             std::copy(c1.begin(), c1.end(), b.begin() + long(ChunkAt(0)));
             std::copy(c0.begin(), c0.end(), b.begin() + long(ChunkAt(1)));
         }},
        {"chunk 1 repeated",
         [&](Bytes &b) {
             // Inserted where chunk 2 began, so chunk 1 comes twice in a row and the rest follows
             // moved on by one place.
             const Bytes c1 = chunk(1);
             b.insert(b.begin() + long(ChunkAt(2)), c1.begin(), c1.end());
         }},
        {"chunk 1 left out",
         [&](Bytes &b) { b.erase(b.begin() + long(ChunkAt(1)), b.begin() + long(ChunkAt(2))); }},
        {"a byte after the final chunk", [](Bytes &b) { b.push_back(0); }},
        {"the final chunk twice",
         [&](Bytes &b) {
             const Bytes last = chunk(3);
             b.insert(b.end(), last.begin(), last.end());
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that changes do not add up from one case to the next.
        Bytes bytes = sealed;
        c.tamper(bytes);
        Bytes passed;
        EXPECT_EQ(IdOf([&] { Open(key, binding, bytes, &passed); }), "TQbxCrypto.DamagedStream");
        // Only whole authenticated chunks of the true plaintext went out.
        EXPECT_EQ(passed.size() % size_t(C), 0u);
        // Together with the size check this means that passed is a prefix of plain, possibly an
        // empty one: the damage may cut the output short but may not alter it.
        EXPECT_TRUE(std::equal(passed.begin(), passed.end(), plain.begin()));
    }
}

// A final chunk of a whole chunk's size is read to its end without
// touching what follows; bytes after it are found by looking once more.
TEST(CryptoStream, BytesAfterAFullFinalChunkAreDamage) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    const TBinding binding = IndexBinding(record);
    const Bytes plain = PackTest::RandomBytes(size_t(2 * C), 17);
    const Bytes sealed = Seal(key, binding, plain, 0, 1);
    EXPECT_EQ(Open(key, binding, sealed), plain);
    // One extra byte, and a longer run that is still shorter than a sealed chunk.
    for (const Bytes &tail : {Bytes{0}, Bytes(size_t(C), 0x55)}) {
        SCOPED_TRACE(tail.size());
        Bytes passed;
        EXPECT_EQ(IdOf([&] { Open(key, binding, PackTest::Concat(sealed, tail), &passed); }),
                  "TQbxCrypto.DamagedStream");
        // Chunk 0 was passed on before the end was reached, hence C bytes and not 0.
        EXPECT_EQ(passed.size(), size_t(C)); // the final chunk's bytes are held back
    }
}

TEST(CryptoStream, WrongKeyBindingOrKindIsDamage) {
    TSecretKey key, other;
    const TKeyRecord record = MakeRecord(key);
    // Made from the same password as the first record, yet with its own key and key id. That
    // supplies the "another key" and "another key id" cases.
    const TKeyRecord otherRecord = MakeRecord(other);
    const Bytes plain = PackTest::RandomBytes(1000, 9);
    for (int version : {1, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const Bytes sealed = Seal(key, ContentBinding(record, 300, 1000), plain, 0, version);
        const std::string damaged = "TQbxCrypto.DamagedStream";
        struct TCase {
            const char *name;
            // A pointer, because a TSecretKey is moved and not copied; the table refers to the two
            // keys above.
            const TSecretKey *key;
            TBinding binding;
            // The kind the opener expects. The stream is sealed with kind 0, so 255 in the last
            // case has to be refused although key and binding are right.
            int32_t kind;
        };
        const TCase cases[] = {
            {"the right one", &key, ContentBinding(record, 300, 1000), 0},
            {"another key", &other, ContentBinding(record, 300, 1000), 0},
            {"another stream id", &key, ContentBinding(record, 301, 1000), 0},
            {"another size", &key, ContentBinding(record, 300, 999), 0},
            {"another key id", &key, ContentBinding(otherRecord, 300, 1000), 0},
            {"the index's binding", &key, IndexBinding(record), 0},
            {"a branch's binding", &key, BranchBinding(record), 0},
            {"another kind", &key, ContentBinding(record, 300, 1000), 255},
        };
        for (const TCase &c : cases) {
            SCOPED_TRACE(c.name);
            // The first case is the control: it proves that the stream opens when nothing differs,
            // so the refusals below it come from the one value changed in each.
            const bool right = std::string(c.name) == "the right one";
            Bytes passed;
            EXPECT_EQ(IdOf([&] { Open(*c.key, c.binding, sealed, &passed, c.kind); }),
                      right ? "(no error)" : damaged);
            // With 1000 bytes there is a single chunk, and a wrong value must let none of it out,
            // not even part of it.
            EXPECT_EQ(passed, right ? plain : Bytes());
        }
    }
}

TEST(CryptoStream, BoundedStreamEndsAtItsLength) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    const TBinding binding = BranchBinding(record);
    const Bytes plain = PackTest::RandomBytes(size_t(C + 3), 21);
    for (int version : {1, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const Bytes sealed = Seal(key, binding, plain, 0, version);
        const Bytes tail = PackTest::FromText("record bytes that follow");
        // Puts foreign bytes straight after the sealed stream and tells OpenStream how long the
        // stream is. The position check is reached when opening succeeds; it fails if the reader
        // has run into the tail or stopped short of it.
        auto openBounded = [&](int64_t length) {
            TMyMemoryStream in, out;
            PackTest::Load(in, PackTest::Concat(sealed, tail));
            OpenStream(key, binding, in, out, TOpenReader::kAnyKind, length);
            EXPECT_EQ(in.GetPosition(), int(sealed.size())); // the tail is left to its reader
            return PackTest::ReadAll(out);
        };
        EXPECT_EQ(openBounded(int64_t(sealed.size())), plain);
        // One byte less cuts the end off the final chunk; one byte more, below, adds the tail's
        // first byte to it. Either way the final chunk no longer authenticates, so the length must
        // be exact.
        EXPECT_EQ(IdOf([&] { openBounded(int64_t(sealed.size()) - 1); }),
                  "TQbxCrypto.DamagedStream");
        EXPECT_EQ(IdOf([&] { openBounded(int64_t(sealed.size()) + 1); }),
                  "TQbxCrypto.DamagedStream");
        // Unbounded, the tail is bytes after the final chunk.
        EXPECT_EQ(IdOf([&] { Open(key, binding, PackTest::Concat(sealed, tail)); }),
                  "TQbxCrypto.DamagedStream");
    }
}

// Offsets of chunk k's sealed bytes (version 2).
size_t ChunkAtV2(int k) {
    // The same stride as in version 1 with this version's header and overhead. ChunkAtV2(32) is
    // where the second batch of 32 starts, which the tests use as the border between batches.
    return size_t(kStreamHeaderSizeV2) + size_t(k) * size_t(C + kChunkOverheadV2);
}

// Opens sealed as an export does: written into a TOpenSink in the store's
// 256 KiB pieces, and a stream the sink spills opened by the usual reader.
// *passed gets what reached the destination, also on a raise; *spilled says
// whether the sink left the stream to the reader.
Bytes OpenThroughSink(const TSecretKey &key, const TBinding &binding, const Bytes &sealed,
                      Bytes *passed = nullptr, bool *spilled = nullptr) {
    TMyMemoryStream out, spill;
    try {
        // Opened bytes go to out; a stream the sink does not open itself goes to spill unchanged.
        // Damage can be raised from write or from Finish, so both stand inside the try.
        TOpenSink sink(key, binding, out, spill);
        constexpr size_t kPiece = 256 * 1024;
        for (size_t at = 0; at < sealed.size(); at += kPiece)
            sink.write(sealed.data() + at, int(std::min(kPiece, sealed.size() - at)));
        // Finish comes before Spilled and Checksum are asked, as the last pieces are settled
        // there. Without an expected checksum to compare, it reports true.
        EXPECT_TRUE(sink.Finish());
        // The checksum is over the sealed bytes as they were given, not over the plaintext, and it
        // holds for a spilled stream as well.
        EXPECT_EQ(sink.Checksum(), MyTools::ChecksumOfBuffer(sealed.data(), int(sealed.size())));
        if (spilled) *spilled = sink.Spilled();
        if (sink.Spilled()) {
            // The sink has left spill positioned after its last write, so it is rewound before the
            // reader starts at the header. Nothing went to out in this case, so the reader fills
            // it from the beginning.
            spill.seek(0, 0);
            OpenStream(key, binding, spill, out);
        }
    } catch (...) {
        if (passed) *passed = PackTest::ReadAll(out);
        throw;
    }
    Bytes result = PackTest::ReadAll(out);
    if (passed) *passed = result;
    return result;
}

// The two ways a version-2 stream is opened: pulled through a reader, or
// written into a sink (an export's one pass).
struct TOpener {
    // Labels the opener in failure messages.
    const char *name;
    std::function<Bytes(const TSecretKey &, const TBinding &, const Bytes &, Bytes *)> open;
};
// The list is built at the first call and then shared by the tests. The lambdas capture nothing;
// they fix the default arguments so that both openers have one signature.
const std::vector<TOpener> &Openers() {
    static const std::vector<TOpener> openers = {
        {"reader", [](const TSecretKey &k, const TBinding &b, const Bytes &s,
                      Bytes *p) { return Open(k, b, s, p); }},
        {"sink", [](const TSecretKey &k, const TBinding &b, const Bytes &s,
                    Bytes *p) { return OpenThroughSink(k, b, s, p); }},
    };
    return openers;
}

// Version 2, what new streams get: chunks sealed and opened by several threads.
TEST(CryptoStreamV2, EveryTamperingIsDamage) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    const TBinding binding = ContentBinding(record, 231, 33 * C + 100);
    // Chunks 0..33: two batches of the workers' 32, and a short final chunk.
    const int last = 33;
    const Bytes plain = PackTest::RandomBytes(size_t(33 * C + 100), 6);
    const Bytes sealed = Seal(key, binding, plain, -1); // stored content: the sink opens it
    ASSERT_EQ(sealed.size(), ChunkAtV2(last) + 100 + kChunkOverheadV2);
    // The seal above names no version, so this also pins that new streams are written as version
    // 2.
    ASSERT_EQ(sealed[3], 2);
    auto flip = [](size_t at) { return [at](Bytes &b) { b[at] ^= 0x01; }; };
    auto cut = [](size_t to) { return [to](Bytes &b) { b.resize(to); }; };
    auto chunk = [&](int k) {
        const size_t end = k == last ? sealed.size() : ChunkAtV2(k + 1);
        return Bytes(sealed.begin() + long(ChunkAtV2(k)), sealed.begin() + long(end));
    };
    // Suits full chunks, that is numbers 0 to 32: the final chunk is shorter, and copying a full
    // one over its place would run past the end of the buffer. The numbers are held by value
    // because the returned function runs after this call is over.
    auto swap = [&](int a, int b) {
        return [&, a, b](Bytes &bytes) {
            const Bytes ca = chunk(a), cb = chunk(b);
            std::copy(cb.begin(), cb.end(), bytes.begin() + long(ChunkAtV2(a)));
            std::copy(ca.begin(), ca.end(), bytes.begin() + long(ChunkAtV2(b)));
        };
    };
    struct TCase {
        const char *name;
        std::function<void(Bytes &)> tamper;
    };
    // Some cuts leave chunks that are intact but have no valid end: ChunkAtV2(32) keeps 32 whole
    // chunks, ChunkAtV2(33) keeps 33, and ChunkAtV2(1) keeps just chunk 0, none of them sealed as
    // final. The cut 7 bytes into the last chunk leaves less than a MAC, so there is not even a
    // complete tag to check.
    const std::vector<TCase> cases = {
        {"magic", flip(0)},
        {"version", flip(3)},
        {"kind", flip(4)},
        {"chunk size", flip(9)},
        {"nonce prefix, first byte", flip(12)},
        {"nonce prefix, last byte", flip(27)},
        {"first chunk's text", flip(ChunkAtV2(0) + 500)},
        {"first chunk's MAC", flip(ChunkAtV2(1) - 1)},
        {"last chunk of the first batch", flip(ChunkAtV2(31) + 9)},
        {"a chunk of the second batch", flip(ChunkAtV2(32) + 1234)},
        {"final chunk", flip(ChunkAtV2(last) + 50)},
        {"last byte", flip(sealed.size() - 1)},
        {"header cut short", cut(20)},
        {"nothing but the header", cut(size_t(kStreamHeaderSizeV2))},
        {"empty", cut(0)},
        {"last byte cut", cut(sealed.size() - 1)},
        {"final chunk cut off", cut(ChunkAtV2(last))},
        {"cut at the batches' border", cut(ChunkAtV2(32))},
        {"cut inside a chunk", cut(ChunkAtV2(2) + 10)},
        {"cut to less than a MAC", cut(ChunkAtV2(last) + 7)},
        {"chunks 0 and 1 swapped", swap(0, 1)},
        {"chunks 31 and 32 swapped, over the batches' border", swap(31, 32)},
        {"chunk 1 repeated",
         [&](Bytes &b) {
             const Bytes c1 = chunk(1);
             b.insert(b.begin() + long(ChunkAtV2(2)), c1.begin(), c1.end());
         }},
        {"chunk 1 left out",
         [&](Bytes &b) {
             // Chunks 2 to 33 move up one place. They are unchanged themselves, so what gives the
             // gap away is their position.
             b.erase(b.begin() + long(ChunkAtV2(1)), b.begin() + long(ChunkAtV2(2)));
         }},
        {"a byte after the final chunk", [](Bytes &b) { b.push_back(0); }},
        {"the final chunk twice",
         [&](Bytes &b) {
             const Bytes f = chunk(last);
             b.insert(b.end(), f.begin(), f.end());
         }},
        {"the first chunk as the only one", cut(ChunkAtV2(1))},
    };
    for (const TOpener &o : Openers()) {
        SCOPED_TRACE(o.name);
        for (const TCase &c : cases) {
            SCOPED_TRACE(c.name);
            Bytes bytes = sealed;
            c.tamper(bytes);
            Bytes passed;
            EXPECT_EQ(IdOf([&] { o.open(key, binding, bytes, &passed); }),
                      "TQbxCrypto.DamagedStream");
            // Only whole batches of authenticated chunks of the true plaintext went out.
            EXPECT_EQ(passed.size() % size_t(32 * C), 0u);
            // With 33 * C + 100 bytes of plaintext, the two checks allow an output of 0 or of
            // exactly the first 32 * C bytes. A flip in chunk 33 may still come after the first
            // batch has gone out.
            EXPECT_TRUE(std::equal(passed.begin(), passed.end(), plain.begin()));
        }
        // The unchanged stream opens through the same opener, so the refusals above are not those
        // of an opener that refuses whatever it is given.
        EXPECT_EQ(o.open(key, binding, sealed, nullptr), plain);
    }
}

TEST(CryptoStreamV2, WriterWithoutFinishLeavesARefusedStream) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    const TBinding binding = IndexBinding(record);
    // With 9 bytes more in each case: 2 chunks do not fill a batch, 33 go just past one, and 70 go
    // past two.
    for (int chunks : {2, 33, 70}) {
        SCOPED_TRACE(chunks);
        TMyMemoryStream sealed;
        {
            TSealWriter writer(key, 0, binding, sealed);
            const Bytes plain = PackTest::RandomBytes(size_t(chunks * C + 9), 3);
            writer.write(plain.data(), int(plain.size()));
        }
        const Bytes bytes(sealed.Memory(), sealed.Memory() + sealed.GetSize());
        // What went out are whole batches of non-final chunks.
        EXPECT_EQ((bytes.size() - size_t(kStreamHeaderSizeV2)) % size_t(32 * (C + 16)), 0u);
        for (const TOpener &o : Openers()) {
            SCOPED_TRACE(o.name);
            Bytes passed;
            EXPECT_EQ(IdOf([&] { o.open(key, binding, bytes, &passed); }),
                      "TQbxCrypto.DamagedStream");
            EXPECT_EQ(passed.size(), 0u);
        }
    }
}

TEST(CryptoStreamV2, BytesAfterAFullFinalChunkAreDamage) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    const TBinding binding = IndexBinding(record);
    // The plaintext is a whole number of chunks, so the final chunk is as long as the others and
    // its size does not show that it is the last. 32 and 64 also end exactly on a batch border.
    for (int chunks : {1, 2, 32, 64}) {
        SCOPED_TRACE(chunks);
        const Bytes plain = PackTest::RandomBytes(size_t(chunks * C), 17);
        const Bytes sealed = Seal(key, binding, plain, -1);
        for (const TOpener &o : Openers()) {
            SCOPED_TRACE(o.name);
            EXPECT_EQ(o.open(key, binding, sealed, nullptr), plain);
            // A single byte, and a tail as long as a full sealed chunk, which cannot be told from
            // a further chunk by its length.
            for (const Bytes &tail : {Bytes{0}, Bytes(size_t(C + 16), 0x55)}) {
                Bytes passed;
                EXPECT_EQ(
                    IdOf([&] { o.open(key, binding, PackTest::Concat(sealed, tail), &passed); }),
                    "TQbxCrypto.DamagedStream");
                // The batch that holds the final chunk is held back until the end is certain. For
                // 1, 2 and 32 chunks the division gives 0, so nothing went out; for 64 it is 63 /
                // 32 = 1, so the first 32 chunks did.
                EXPECT_EQ(passed.size(), size_t(chunks - 1) / 32 * 32 * size_t(C));
            }
        }
    }
}

// The sink opens stored content (kind -1, version 2) itself, batch by batch,
// and leaves any other stream to the usual reader; either way it takes the
// store's checksum of what it was given. With the stored checksum given and
// not met, Finish passes nothing more on.
TEST(CryptoStreamV2, SinkOpensStoredContentAndTakesTheChecksum) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    const TBinding binding = ContentBinding(record, 77, 0);
    for (int64_t n : {0, 1, C, 32 * C - 1, 32 * C, 32 * C + 1, 64 * C, 64 * C + 17, 97 * C + 5}) {
        SCOPED_TRACE("size " + std::to_string(n));
        const Bytes plain = PackTest::RandomBytes(size_t(n), uint64_t(n) + 3);
        struct TCase {
            const char *name;
            int32_t kind;
            int version;
            // True where the sink opens the stream itself: kind -1 and version 2 together. The
            // other two cases each miss one of these conditions and must be spilled.
            bool direct;
        };
        for (const TCase &c : {TCase{"stored", -1, 2, true}, TCase{"zlib inside", 0, 2, false},
                               TCase{"version 1", -1, 1, false}}) {
            SCOPED_TRACE(c.name);
            const Bytes sealed = Seal(key, binding, plain, c.kind, c.version);
            // Starts as true, so a sink path that did not report would fail the stored case.
            bool spilled = true;
            EXPECT_EQ(OpenThroughSink(key, binding, sealed, nullptr, &spilled), plain);
            EXPECT_EQ(spilled, !c.direct);
            const uint32_t right = MyTools::ChecksumOfBuffer(sealed.data(), int(sealed.size()));
            // A right and a wrong expectation. Adding 1 to the largest uint32_t wraps to 0, which
            // is still a different value, so the second one differs for whatever checksum comes
            // out.
            for (uint32_t expected : {right, right + 1}) {
                TMyMemoryStream out, spill;
                TOpenSink sink(key, binding, out, spill);
                // Pieces that do not fall on chunk borders.
                for (size_t at = 0; at < sealed.size(); at += 100003)
                    sink.write(sealed.data() + at,
                               int(std::min<size_t>(100003, sealed.size() - at)));
                // A checksum that is not met is reported by the return value and not by an
                // exception, so the caller has to look at it.
                EXPECT_EQ(sink.Finish(&expected), expected == right);
                // The checksum reported is the one computed, also when another was expected.
                EXPECT_EQ(sink.Checksum(), right);
                const Bytes passed = PackTest::ReadAll(out);
                if (!c.direct) {
                    EXPECT_EQ(passed.size(), 0u); // all of it left to the reader
                } else if (expected == right) {
                    EXPECT_EQ(passed, plain);
                } else {
                    // The last batch stays back: at most the batches before it went out.
                    const size_t batch = size_t(32 * C);
                    // The batches before the one with the last byte: 32 * C bytes give 0, 32 * C +
                    // 1 give 32 * C, and 97 * C + 5 give 96 * C. Empty content is set apart
                    // because size() - 1 would wrap around in size_t.
                    const size_t before = plain.empty() ? 0 : (plain.size() - 1) / batch * batch;
                    EXPECT_EQ(passed.size(), before);
                    EXPECT_TRUE(std::equal(passed.begin(), passed.end(), plain.begin()));
                }
            }
        }
    }
}

// A sealing source makes, as it is read, the stream the writer would: it opens
// to the plaintext, has the size announced, and its checksum is the store's
// over every byte it handed out, whatever the pieces it is read in.
TEST(CryptoStreamV2, SealingSourceMakesTheStreamAndItsChecksum) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key);
    const TBinding binding = ContentBinding(record, 78, 0);
    for (int64_t n : {0, 1, C - 1, C, C + 1, 32 * C - 1, 32 * C, 32 * C + 1, 64 * C, 97 * C + 5}) {
        // Pieces well below a chunk, exactly one full sealed chunk, the store's 256 KiB, and 3
        // MiB. The reads therefore fall inside chunks, on their borders and across several of
        // them.
        for (int piece : {7777, kChunkSize + kChunkOverheadV2, 256 * 1024, 3 << 20}) {
            SCOPED_TRACE("size " + std::to_string(n) + " piece " + std::to_string(piece));
            const Bytes plain = PackTest::RandomBytes(size_t(n), uint64_t(n) + 5);
            TMyMemoryStream in;
            PackTest::Load(in, plain);
            // The plaintext length is promised up front, which lets GetSize announce the sealed
            // size before a byte has been read.
            TSealingSource source(key, binding, in, n);
            EXPECT_EQ(source.GetSize(), SealedSize(n));
            Bytes sealed;
            std::vector<uint8_t> buffer(static_cast<size_t>(piece));
            for (;;) {
                const int got = source._read(buffer.data(), piece);
                if (got <= 0) break;
                sealed.insert(sealed.end(), buffer.begin(), buffer.begin() + got);
            }
            // Stops here on a mismatch, since opening a stream of the wrong length would just add
            // failures that follow from this one.
            ASSERT_EQ(int64_t(sealed.size()), SealedSize(n));
            // The source took the promised n bytes from its input, no more and no fewer.
            EXPECT_EQ(in.GetPosition(), int(n));
            EXPECT_EQ(source.Checksum(),
                      MyTools::ChecksumOfBuffer(sealed.data(), int(sealed.size())));
            TMyMemoryStream s, out;
            PackTest::Load(s, sealed);
            // No kind was given to the source; it seals as stored content, kind -1, which is also
            // what a sink opens without spilling.
            EXPECT_EQ(OpenStream(key, binding, s, out), -1);
            EXPECT_EQ(PackTest::ReadAll(out), plain);
        }
    }
    // A source that ends early: the stream stops before its final chunk, and
    // no reader takes it.
    for (int64_t have : {int64_t(0), int64_t(C), int64_t(40 * C + 3)}) {
        SCOPED_TRACE("source of " + std::to_string(have));
        // 70 chunks are promised, while the input holds none, one, or 40 and 3 bytes: it runs dry
        // at once, in the first batch, or in the second.
        const int64_t n = 70 * C;
        const Bytes plain = PackTest::RandomBytes(size_t(have), 9);
        TMyMemoryStream in;
        PackTest::Load(in, plain);
        TSealingSource source(key, binding, in, n);
        Bytes sealed(size_t(SealedSize(n)));
        // One read asks for the whole announced size. At least the header comes out, but less than
        // was announced.
        const int got = source._read(sealed.data(), int(sealed.size()));
        ASSERT_GE(got, kStreamHeaderSizeV2);
        ASSERT_LT(got, int(sealed.size()));
        sealed.resize(size_t(got));
        // After the early stop the source keeps returning 0, which looks like an ordinary end to
        // whoever reads it. The short stream is caught by its size or on opening, as the loop
        // below shows.
        EXPECT_EQ(source._read(sealed.data(), 1), 0);
        for (const TOpener &o : Openers()) {
            SCOPED_TRACE(o.name);
            EXPECT_EQ(IdOf([&] { o.open(key, binding, sealed, nullptr); }),
                      "TQbxCrypto.DamagedStream");
        }
    }
}

// Looks through the five texts an error carries, since a password could slip into a parameter or
// comment as easily as into the message. An empty text is found in any string, so callers must not
// ask for one.
bool MentionsAnywhere(const EMyLocaleException &e, const std::string &text) {
    for (const char *s : {e.Id(), e.Message(), e.Where(), e.Parameters(), e.Comments()})
        if (std::string(s).find(text) != std::string::npos) return true;
    return false;
}

TEST(CryptoKey, RecordRoundTripsAndUnwraps) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key, "correct horse");
    const auto bytes = record.Serialize();
    EXPECT_EQ(bytes[0], 'Q');
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(bytes[4], 2);
    const TKeyRecord parsed = TKeyRecord::Parse(bytes.data(), bytes.size());
    // Parsing and writing again gives the same bytes, so no field is lost or normalised on the
    // way.
    EXPECT_EQ(parsed.Serialize(), bytes);
    // The length is given without a terminator: "correct horse" has 13 characters.
    EXPECT_TRUE(UnwrapKey(parsed, "correct horse", 13).Equals(key));
    // A second record of the same password has its own salt, key id and key.
    TSecretKey second;
    const TKeyRecord again = MakeRecord(second, "correct horse");
    EXPECT_NE(again.Salt, record.Salt);
    EXPECT_NE(again.KeyId, record.KeyId);
    EXPECT_FALSE(second.Equals(key));
}

TEST(CryptoKey, WrongPasswordIsACleanError) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key, "correct horse");
    // One character short, another case, a trailing space, and nothing at all: the password is
    // compared as it stands, without trimming or folding. An empty one is simply wrong here,
    // whereas creating a record with it has an error of its own.
    for (const char *wrong : {"correct hors", "Correct horse", "correct horse ", ""}) {
        SCOPED_TRACE(wrong);
        try {
            UnwrapKey(record, wrong, std::strlen(wrong));
            // Reached when UnwrapKey returns; without it a wrong password that worked would pass
            // the test silently.
            ADD_FAILURE() << "unwrapped with a wrong password";
        } catch (const EMyLocaleException &e) {
            EXPECT_STREQ(e.Id(), "TQbxCrypto.IncorrectPasswd");
            // The empty password is left out because an empty text would be found in every field.
            // The right password is looked for in each case.
            if (*wrong) {
                EXPECT_FALSE(MentionsAnywhere(e, wrong));
            }
            EXPECT_FALSE(MentionsAnywhere(e, "correct horse"));
        }
    }
}

TEST(CryptoKey, EveryChangedRecordByteIsRefused) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key, "pw");
    const auto bytes = record.Serialize();
    for (size_t at = 0; at < bytes.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at));
        auto changed = bytes;
        changed[at] ^= 0x01;
        // Parsing and unwrapping run inside one call, so the id is that of whichever step refuses
        // first.
        const std::string id =
            IdOf([&] { UnwrapKey(TKeyRecord::Parse(changed.data(), changed.size()), "pw", 2); });
        // Fields a reader checks on their own are damage; any other change
        // fails the wrap's authentication like a wrong password.
        if (at < 24) {
            // Both ids are allowed in the first 24 bytes: a changed field may be out of range and
            // refused by Parse, or still be acceptable and then fail when the key is unwrapped.
            EXPECT_TRUE(id == "TQbxCrypto.DamagedKeyRecord" || id == "TQbxCrypto.IncorrectPasswd")
                << id;
        } else {
            EXPECT_EQ(id, "TQbxCrypto.IncorrectPasswd");
        }
    }
    // A record has one exact length; a byte less is damage, and so is a null pointer with length
    // 0.
    EXPECT_EQ(IdOf([&] { TKeyRecord::Parse(bytes.data(), bytes.size() - 1); }),
              "TQbxCrypto.DamagedKeyRecord");
    EXPECT_EQ(IdOf([&] { TKeyRecord::Parse(nullptr, 0); }), "TQbxCrypto.DamagedKeyRecord");
}

TEST(CryptoKey, HostileParametersAreRefusedBeforeAnyDerivation) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key, "pw");
    struct TCase {
        uint64_t ops, mem;
    };
    // The first five cases spoil one value and keep the other at what kFast uses, 1 or 8 MiB, so
    // the refusal can be pinned on it. Both ends of the ranges are covered: 0 and 17 passes, 4096
    // bytes and 1 GiB plus 1024. The last case puts both at the largest uint64_t.
    for (TCase c :
         {TCase{0, 8u << 20}, TCase{17, 8u << 20}, TCase{1, 4096},
          TCase{1, (uint64_t(1) << 30) + 1024}, TCase{1, (8u << 20) + 1}, TCase{~0ull, ~0ull}}) {
        TKeyRecord r = record;
        r.Kdf = {c.ops, c.mem};
        auto bytes = r.Serialize();
        // The time covers Parse and UnwrapKey. A derivation with the largest values could not end
        // within a second, so the limit shows that the parameters are checked first.
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(IdOf([&] { TKeyRecord::Parse(bytes.data(), bytes.size()); }),
                  "TQbxCrypto.DamagedKeyRecord");
        // This record did not pass through Parse, so UnwrapKey must check the parameters itself.
        EXPECT_EQ(IdOf([&] { UnwrapKey(r, "pw", 2); }), "TQbxCrypto.DamagedKeyRecord");
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
        // The same values in a call that creates a record are a caller's mistake and not damage,
        // hence the other id.
        EXPECT_EQ(IdOf([&] {
                      TSecretKey k;
                      CreateKeyRecord("pw", 2, r.Kdf, k);
                  }),
                  "TQbxCrypto.BadKdfParams");
    }
}

TEST(CryptoKey, EmptyPasswordEncryptsNothing) {
    TSecretKey key;
    EXPECT_EQ(IdOf([&] { CreateKeyRecord("", 0, kFast, key); }), "TQbxCrypto.EmptyPasswd");
    const TKeyRecord record = MakeRecord(key, "pw");
    // The old password is right here, so the refusal is about the empty new one.
    EXPECT_EQ(IdOf([&] { RewrapKey(record, "pw", 2, "", 0, kFast); }), "TQbxCrypto.EmptyPasswd");
}

TEST(CryptoKey, RewrapKeepsTheContentKey) {
    TSecretKey key;
    const TKeyRecord record = MakeRecord(key, "old password");
    const TBinding binding = ContentBinding(record, 150, 5000);
    const Bytes plain = PackTest::RandomBytes(5000, 2);
    // Sealed before the password changes, to be opened afterwards with what the new record yields.
    const Bytes sealed = Seal(key, binding, plain);

    const TKeyRecord next = RewrapKey(record, "old password", 12, "new password", 12, kFast);
    // The key id has to stay, because bindings are made from the record and a stream sealed under
    // another key id is refused. Salt and wrapped key do change, as the key is wrapped anew under
    // the new password.
    EXPECT_EQ(next.KeyId, record.KeyId);
    EXPECT_NE(next.Salt, record.Salt);
    EXPECT_NE(next.Wrapped, record.Wrapped);
    const TSecretKey unwrapped = UnwrapKey(next, "new password", 12);
    EXPECT_TRUE(unwrapped.Equals(key));
    // What was sealed before opens with the rewrapped key and the new record's binding.
    EXPECT_EQ(Open(unwrapped, ContentBinding(next, 150, 5000), sealed), plain);
    EXPECT_EQ(IdOf([&] { UnwrapKey(next, "old password", 12); }), "TQbxCrypto.IncorrectPasswd");
    // Rewrapping must unwrap first, so a wrong old password fails in the same way as opening does.
    EXPECT_EQ(IdOf([&] { RewrapKey(record, "wrong", 5, "x", 1, kFast); }),
              "TQbxCrypto.IncorrectPasswd");
}

TEST(CryptoKey, DefaultParametersAreWithinTheReadersLimits) {
    const TKdfParams p;
    // The same check that readers apply: defaults outside it would create records that cannot be
    // opened again.
    EXPECT_TRUE(AcceptableKdfParams(p));
    // The cost is what protects a short password: it must not fall below
    // libsodium's own "moderate" level by accident.
    EXPECT_GE(p.OpsLimit, 3u);
    // MemLimit is in bytes, so this is 256 MiB.
    EXPECT_GE(p.MemLimit, uint64_t(256) << 20);
}

TEST(CryptoKey, KeysAreMovedNotCopied) {
    TSecretKey a = TSecretKey::Random();
    TSecretKey copy;
    // The bytes are copied by hand to have something to compare with after the move. This needs a
    // default-made key to own a buffer of kKeyBytes already.
    std::memcpy(copy.Data(), a.Data(), kKeyBytes);
    TSecretKey b = std::move(a);
    // The move takes the buffer away and leaves a null pointer, so a moved-from key has no bytes
    // to read.
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_TRUE(b.Equals(copy));
    // Equals must cope with the missing buffer and answer false instead of reading through null.
    EXPECT_FALSE(a.Equals(copy));
    TSecretKey zero;
    EXPECT_FALSE(zero.Equals(copy));
}

} // namespace
