// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "my_stream.h"
#include "test_support.h"

namespace {

using qmtest::ExpectRecord;
using qmtest::FailingStream;
using qmtest::RaisedId;
using qmtest::RandomBytes;

// Compared character for character with the comments text of read and write records, so wording
// and spacing must match what the stream raises.
const char *const kIoAdvice = "This error should not occur in general, unless the file system,or "
                              "removeable disk,or network connections meet troubles, also maybe "
                              "other error occurs.";

// Writes at the current position and leaves it behind the last byte, so callers seek before they
// read the data back. A short write raises, which is why there is no result to check.
void Put(TMyStream &s, const std::vector<unsigned char> &bytes) {
    s.write(bytes.data(), int(bytes.size()));
}

// Copies the whole stream whatever its position is. The copy stays valid when the stream later
// grows or changes.
std::vector<unsigned char> Contents(TMyMemoryStream &s) {
    int n = s.GetSize();
    return std::vector<unsigned char>(s.Memory(), s.Memory() + n);
}

// --- memory stream --------------------------------------------------------

TEST(MemoryStreamTest, ZeroLengthTransfersDoNothing) {
    TMyMemoryStream s;
    // A null buffer is allowed as long as the length is 0.
    EXPECT_EQ(0, s.read(nullptr, 0));
    EXPECT_EQ(0, s.write(nullptr, 0));
    char byte = 'x';
    EXPECT_EQ(0, s.write(&byte, 0));
    EXPECT_EQ(0, s.GetSize());
    EXPECT_EQ(0, s.GetPosition());
}

TEST(MemoryStreamTest, WritingPastTheEndGrowsAndKeepsContent) {
    TMyMemoryStream s(512);
    auto data = RandomBytes(100000, 1);
    // Uneven pieces cross many grow steps.
    for (size_t done = 0; done < data.size();) {
        // The minimum trims the last piece: 128 pieces of 777 bytes make 99456, which leaves 544.
        int n = int(std::min<size_t>(777, data.size() - done));
        s.write(data.data() + done, n);
        done += size_t(n);
        ASSERT_EQ(int(done), s.GetSize());
        ASSERT_EQ(int(done), s.GetPosition());
    }
    EXPECT_EQ(data, Contents(s));
    // Overwrite in the middle without growing.
    s.seek(10, 0);
    // Bytes 10 to 12 lie inside the content, so the size must stay at 100000.
    s.write("abc", 3);
    EXPECT_EQ(100000, s.GetSize());
    EXPECT_EQ(0, memcmp(s.Memory() + 10, "abc", 3));
}

TEST(MemoryStreamTest, ReadingPastTheSizeGivesOnlyWhatIsThere) {
    TMyMemoryStream s;
    s.write("0123456789", 10);
    s.seek(6, 0);
    char buf[20] = {};
    // The primitive _read reports a short transfer by its count: from position 6 of 10 it delivers
    // 4 bytes. The checked read below treats the same shortfall as an error.
    EXPECT_EQ(4, s._read(buf, 20));
    EXPECT_EQ("6789", std::string(buf, 4));
    EXPECT_EQ(10, s.GetPosition());
    EXPECT_EQ(0, s._read(buf, 1));
    EXPECT_EQ(0, s._read(nullptr, 5));

    s.seek(6, 0);
    // AvailableSize in this record is the whole stream size, 10, not the 4 bytes left behind
    // position 6.
    ExpectRecord([&] { s.read(buf, 20); },
                 {"TMyStream.ReadErr", "Fails to read data from stream!", "TMyStream::read()",
                  "AvailableSize = 10\nRequiredSize = 20\nStreamName = TMyMemoryStream Instance",
                  kIoAdvice});
}

TEST(MemoryStreamTest, SeekIsClampedToTheContent) {
    TMyMemoryStream s;
    s.write("0123456789", 10);
    // The second argument is the origin: 0 for the start, 1 for the current position, 2 for the
    // end. The result is the new position, so the calls build on each other: 3, then 3 + 2 = 5,
    // then 5 - 20 held at 0, then 50 held at 10.
    EXPECT_EQ(3, s.seek(3, 0));
    EXPECT_EQ(5, s.seek(2, 1));
    EXPECT_EQ(0, s.seek(-20, 1));
    EXPECT_EQ(10, s.seek(50, 0));
    EXPECT_EQ(10, s.seek(0, 2));
    EXPECT_EQ(0, s.seek(-1, 0));
    // An unknown origin raises, whereas an offset out of range is clamped.
    EXPECT_THROW(s.seek(0, 3), EMyInternalError);
    EXPECT_STREQ("TMyMemoryStream Instance", s.GetName());
}

TEST(MemoryStreamTest, SetSizeShrinksGrowsAndFrees) {
    TMyMemoryStream s;
    s.write("0123456789", 10);
    EXPECT_EQ(4, s.SetSize(4));
    EXPECT_EQ(4, s.GetPosition()); // the position follows the end down
    // Growing again must leave the position at 4 and zero bytes 4 to 7, which held "4567" before
    // the shrink.
    EXPECT_EQ(8, s.SetSize(8));
    EXPECT_EQ(4, s.GetPosition());
    EXPECT_EQ(0, memcmp(s.Memory(), "0123\0\0\0\0", 8)); // no stale bytes come back
    // A position inside the content shows that freeing pulls it back to 0.
    s.seek(2, 0);
    EXPECT_EQ(0, s.SetSize(0));
    EXPECT_EQ(0, s.GetSize());
    EXPECT_EQ(0, s.GetPosition());
}

TEST(StreamTest, IntegersAreLittleEndian) {
    TMyMemoryStream s;
    s.WriteInt32(0x01020304);
    s.WriteUInt32(0xfffffffeu);
    // The high bit is set to catch sign extension: the byte must read back as 128, not -128.
    s.WriteByte(0x80);
    EXPECT_EQ(0, memcmp(s.Memory(), "\x04\x03\x02\x01\xfe\xff\xff\xff\x80", 9));
    s.seek(0, 0);
    EXPECT_EQ(0x01020304, s.ReadInt32());
    EXPECT_EQ(0xfffffffeu, s.ReadUInt32());
    EXPECT_EQ(0x80, s.ReadByte());
    EXPECT_EQ(0, s.GetAvailable());
}

// --- the records of the checking wrappers --------------------------------

struct RecordCase {
    // Becomes part of the generated test name, so it must be unique and made of letters and
    // digits.
    const char *name;
    // Runs outside the check for the expected record, so an exception thrown here fails the test
    // instead of matching.
    std::function<void(FailingStream &)> arrange;
    std::function<void(FailingStream &)> act;
    qmtest::Record want;
};

class StreamRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(StreamRecordTest, RaisesTheExactRecord) {
    const RecordCase &c = GetParam();
    FailingStream s;
    // Written before arrange runs, while the write budget is still unlimited, so a budget set
    // there counts from zero bytes spent.
    s.write("0123456789", 10); // size 10, position 10
    c.arrange(s);
    ExpectRecord([&] { c.act(s); }, c.want);
}

// Both buffers have static storage, which lets the lambdas below use them without a capture. The
// largest transfer in the table is 8 bytes, and what lands in sink is not examined.
const char kZeros[64] = {};
char sink[64];

// The sizes in the write records show the state after the failure. A budget of 3 lets three of
// seven bytes through, so the size reads 13; a stream that cannot grow takes none and stays at 10.
INSTANTIATE_TEST_SUITE_P(
    Records, StreamRecordTest,
    ::testing::Values(
        RecordCase{"ShortRead",
                   [](FailingStream &s) {
                       s.seek(0, 0);
                       // The stream holds enough for 8 bytes, so the shortfall comes from the
                       // primitive and not from the size.
                       s.readBudget = 5;
                   },
                   [](FailingStream &s) { s.read(sink, 8); },
                   {"TMyStream.ReadErr", "Fails to read data from stream!", "TMyStream::read()",
                    "AvailableSize = 10\nRequiredSize = 8\nStreamName = FailingStream", kIoAdvice}},
        RecordCase{"ReadAfterBudgetSpent",
                   [](FailingStream &s) {
                       s.seek(0, 0);
                       // The read in this step uses up the whole budget, so the next read gets 0
                       // bytes although 6 remain in the stream.
                       s.readBudget = 4;
                       s.read(sink, 4);
                   },
                   [](FailingStream &s) { s.read(sink, 1); },
                   {"TMyStream.ReadErr", "Fails to read data from stream!", "TMyStream::read()",
                    "AvailableSize = 10\nRequiredSize = 1\nStreamName = FailingStream", kIoAdvice}},
        RecordCase{"ShortWrite",
                   [](FailingStream &s) { s.writeBudget = 3; },
                   [](FailingStream &s) { s.write(kZeros, 7); },
                   {"TMyStream.WriteErr", "Fails to write data to stream!", "TMyStream::write()",
                    "CurStreamSize = 13\nWritingSize = 7\nStreamName = FailingStream", kIoAdvice}},
        RecordCase{"WriteThatCannotGrow",
                   [](FailingStream &s) { s.failSetSize = true; },
                   [](FailingStream &s) { s.write(kZeros, 2); },
                   {"TMyStream.WriteErr", "Fails to write data to stream!", "TMyStream::write()",
                    "CurStreamSize = 10\nWritingSize = 2\nStreamName = FailingStream", kIoAdvice}},
        RecordCase{"SetSize",
                   [](FailingStream &s) { s.failSetSize = true; },
                   [](FailingStream &s) { s.SetSize(4096); },
                   {"TMyStream.SetSizeErr", "Fails to change stream size!", "TMyStream::SetSize()",
                    "CurStreamSize = 10\nNewSize = 4096\nStreamName = FailingStream",
                    "It's very possible the stream size expand out of disk/storage space."}},
        RecordCase{"Flush",
                   [](FailingStream &s) { s.failFlush = true; },
                   [](FailingStream &s) { s.flush(); },
                   {"TMyStream.FlushErr", "Fails to flush stream !", "TMyStream::flush()",
                    "StreamName = FailingStream", ""}},
        RecordCase{"CopyTooLong",
                   [](FailingStream &s) { s.seek(3, 0); },
                   [](FailingStream &s) {
                       // From position 3 the source has 7 bytes left, one fewer than asked. Unlike
                       // in the read records, AvailableSize here counts from the position.
                       TMyMemoryStream dest;
                       dest.CopyFrom(s, 8);
                   },
                   {"TMyStream.CopyStreamSizeErr", "Fails to copy stream due to stream size!",
                    "TMyStream::CopyFrom(TMyStream&src,int len)",
                    "AvailableSize = 7\nRequiredSize = 8\nSrcStreamName = FailingStream\n"
                    "DestStreamName = TMyMemoryStream Instance",
                    ""}}),
    [](const ::testing::TestParamInfo<RecordCase> &info) { return std::string(info.param.name); });

TEST(StreamTest, CopyFailsWhenTheDestinationWritesShort) {
    TMyMemoryStream src;
    auto data = RandomBytes(100000, 2);
    Put(src, data);
    src.seek(0, 0);
    FailingStream dest;
    dest.writeBudget = 40000; // dies inside the second 32768-byte chunk
    EXPECT_EQ("TMyStream.WriteErr", RaisedId([&] { dest.CopyFrom(src, -1); }));
    // The budget ends at 32768 + 7232 = 40000 bytes, so more than that in the destination would
    // mean that the failed write was counted as done.
    EXPECT_LE(dest.GetSize(), 40000);
}

TEST(StreamTest, CopyFailsWhenTheSourceReadsShort) {
    FailingStream src;
    Put(src, RandomBytes(50000, 3));
    src.seek(0, 0);
    // The source still reports 50000 bytes, so the copy passes its size check and fails in the
    // read itself.
    src.readBudget = 1000;
    TMyMemoryStream dest;
    EXPECT_EQ("TMyStream.ReadErr", RaisedId([&] { dest.CopyFrom(src, -1); }));
}

// --- CopyFrom -------------------------------------------------------------

class CopyFromTest : public ::testing::Test {
  protected:
    // Leaves src at its end and dest at position 4, so each test has to seek src before it copies.
    // The "head" prefix exposes a copy that starts at the beginning of dest instead of at its
    // position.
    void SetUp() override {
        data = RandomBytes(100000, 4);
        Put(src, data);
        dest.write("head", 4);
    }
    std::vector<unsigned char> data;
    TMyMemoryStream src, dest;
};

TEST_F(CopyFromTest, NegativeLengthCopiesTheRestOfTheSource) {
    src.seek(1234, 0);
    EXPECT_EQ(100000 - 1234, dest.CopyFrom(src, -1));
    EXPECT_EQ(100000, src.GetPosition());
    auto got = Contents(dest);
    ASSERT_EQ(size_t(4 + 100000 - 1234), got.size());
    EXPECT_EQ(0, memcmp(got.data(), "head", 4));
    EXPECT_TRUE(std::equal(data.begin() + 1234, data.end(), got.begin() + 4));
}

TEST_F(CopyFromTest, ExactLengthAcrossChunks) {
    src.seek(10, 0);
    // Two full chunks and 5 bytes, 65541 in all, so a short last chunk is covered too.
    EXPECT_EQ(32768 * 2 + 5, dest.CopyFrom(src, 32768 * 2 + 5));
    EXPECT_EQ(10 + 32768 * 2 + 5, src.GetPosition());
    auto got = Contents(dest);
    EXPECT_TRUE(std::equal(data.begin() + 10, data.begin() + 10 + 32768 * 2 + 5, got.begin() + 4));
}

TEST_F(CopyFromTest, OneByteTooManyCopiesNothing) {
    src.seek(99000, 0);
    // 1000 bytes are left and 1001 are asked for. The check comes before any transfer, so neither
    // stream moves.
    EXPECT_EQ("TMyStream.CopyStreamSizeErr", RaisedId([&] { dest.CopyFrom(src, 1001); }));
    EXPECT_EQ(99000, src.GetPosition());
    EXPECT_EQ(4, dest.GetSize());
    EXPECT_EQ(4, dest.GetPosition());
}

TEST_F(CopyFromTest, NothingToCopy) {
    src.seek(0, 2);
    EXPECT_EQ(0, dest.CopyFrom(src, -1));
    EXPECT_EQ(0, dest.CopyFrom(src, 5)); // nothing available: no record either
    // With data available again, the zero length alone must stop the copy.
    src.seek(0, 0);
    EXPECT_EQ(0, dest.CopyFrom(src, 0));
    EXPECT_EQ(0, src.GetPosition());
    EXPECT_EQ(4, dest.GetSize());
}

// --- MoveData and TryExpand ----------------------------------------------

TEST(StreamTest, MoveDataTowardsTheBeginning) {
    TMyMemoryStream s;
    auto before = RandomBytes(80000, 5);
    Put(s, before);
    // The arguments are start, length and distance: bytes 200 to 70199 move down by 100 and land
    // at 100 to 70099.
    EXPECT_EQ(70000, s.MoveData(200, 70000, 100));
    auto after = Contents(s);
    ASSERT_EQ(before.size(), after.size());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 100, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 200, before.begin() + 70200, after.begin() + 100));
    // The last 100 bytes of the old range and all after it keep their content.
    EXPECT_TRUE(std::equal(before.begin() + 70100, before.end(), after.begin() + 70100));
}

TEST(StreamTest, MoveDataOverlappingByOneByte) {
    TMyMemoryStream s;
    auto before = RandomBytes(70001, 6);
    Put(s, before);
    // Source and target overlap in all but one byte, so lower chunks must move first. A higher
    // chunk written early would overwrite the last byte of the chunk below before it was read.
    EXPECT_EQ(70000, s.MoveData(1, 70000, 1));
    auto after = Contents(s);
    EXPECT_TRUE(std::equal(before.begin() + 1, before.end(), after.begin()));
    // Index 70000 is not a target, so the last byte now stands both there and at 69999.
    EXPECT_EQ(before.back(), after.back());
}

TEST(StreamTest, MoveDataRefusesBadArguments) {
    TMyMemoryStream s;
    auto before = RandomBytes(1000, 7);
    Put(s, before);
    // A negative start, or a length or distance of 0 or less, gives 0 without an exception and
    // leaves the content alone.
    EXPECT_EQ(0, s.MoveData(-1, 10, 1));
    EXPECT_EQ(0, s.MoveData(10, 0, 1));
    EXPECT_EQ(0, s.MoveData(10, -5, 1));
    EXPECT_EQ(0, s.MoveData(10, 10, 0));
    EXPECT_EQ(0, s.MoveData(10, 10, -3));
    EXPECT_EQ(before, Contents(s));
}

TEST(StreamTest, TryExpandGrowsOrReportsWithoutRaising) {
    FailingStream s;
    s.write("0123456789", 10);
    s.seek(3, 0);
    // The argument is the growth, not the new size: 10 + 100 = 110.
    EXPECT_TRUE(s.TryExpand(100));
    EXPECT_EQ(110, s.GetSize());
    EXPECT_EQ(3, s.GetPosition());

    s.failSetSize = true;
    // Starts as true so that the false checked below has to come from the call.
    bool ok = true;
    EXPECT_NO_THROW(ok = s.TryExpand(100));
    EXPECT_FALSE(ok);
    EXPECT_EQ(110, s.GetSize());
    EXPECT_EQ(3, s.GetPosition());

    // Resizing works again, so the next refusal comes from the sum 110 + INT32_MAX, which does not
    // fit in a signed 32-bit size.
    s.failSetSize = false;
    EXPECT_FALSE(s.TryExpand(INT32_MAX)); // past the 32-bit stream limit
    EXPECT_EQ(110, s.GetSize());
}

} // namespace
