// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "file_stream.h"
#include "my_tools.h"
#include "test_support.h"

namespace {

using qmtest::ExpectRecord;
using qmtest::RandomBytes;

// A TFileTime counts units of 100 ns, so a nanosecond field divided by 100 can be added to it
// directly.
constexpr TFileTime kUnitsPerSecond = 10000000ULL;
// In 64 bits this is 116444736000000000. The tests subtract from it to reach times before 1970,
// which works without unsigned wrap down to 11644473600 seconds earlier, where the file time is 0.
constexpr TFileTime kUnixEpoch = 11644473600ULL * kUnitsPerSecond; // 1970 as a file time

// --- name rules -----------------------------------------------------------

TEST(NameRulesTest, RefusedAndAcceptedNames) {
    // Control bytes are refused up to 0x1f, while 0x7f and everything from 0x80 passes. Bytes must
    // therefore be compared as unsigned: as a signed char, \x80 is negative and would look like a
    // control byte, and UTF-8 names such as the caf\xc3\xa9 row would be refused.
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"", false},
        {"a/b", false},
        {"a\\b", false},
        {"c:", false},
        {"*.txt", false},
        {"what?", false},
        {"say \"hi\"", false},
        {"<tag", false},
        {"tag>", false},
        {"a|b", false},
        {"tab\there", false},
        {"line\nfeed", false},
        {"\x01", false},
        {"x\x1f", false},
        {"plain", true},
        {" spaces at both ends ", true},
        {".", true},
        {"..", true},
        {"name.ext", true},
        {"del\x7f", true},
        {"\x80\xff", true},
        {"caf\xc3\xa9", true},
        {std::string(5000, 'n'), true},
    };
    // Every row goes through both the query and the raising form, so the two cannot drift apart.
    for (const Case &c : cases) {
        EXPECT_EQ(c.ok, MyTools::IsFileNameOK(c.name.c_str())) << "name: " << c.name;
        if (c.ok)
            EXPECT_NO_THROW(MyTools::CheckFileNameOK(c.name.c_str())) << c.name;
        else
            EXPECT_THROW(MyTools::CheckFileNameOK(c.name.c_str()), EMyLocaleException) << c.name;
    }
    // Null has its own check because the std::string in the table cannot hold it.
    EXPECT_FALSE(MyTools::IsFileNameOK(nullptr));
}

// Null and empty names raise the same record, and its last two texts stay empty as there is no
// name to report.
TEST(NameRulesTest, EmptyNameRecord) {
    const qmtest::Record empty{"MyTools.EmptyFileNameErr", "Folder or file name can NOT be empty!",
                               "MyTools::CheckFileNameOK()", "", ""};
    ExpectRecord([] { MyTools::CheckFileNameOK(""); }, empty);
    ExpectRecord([] { MyTools::CheckFileNameOK(nullptr); }, empty);
}

// A forbidden character has a different id from an empty name, and the offending name is carried
// in the parameters text. The message is compared in full, including its line breaks.
TEST(NameRulesTest, BadNameRecord) {
    ExpectRecord([] { MyTools::CheckFileNameOK("a<b>"); },
                 {"MyTools.BadFileNameErr",
                  "Bad folder name or file name.\nFolder name and file name NOT allow \n"
                  "Control characters and '\\  /  :  *  ?  \"  <  >  |'",
                  "MyTools::CheckFileNameOK()", "Filename = a<b>",
                  "The filename rule is same as Windows95/98/NT/2000 Filename Conventions"});
}

TEST(JoinPathTest, ExactlyOneBackslashBetween) {
    struct Case {
        std::string path;
        const char *tail;
        std::string want;
    } cases[] = {
        {"", "x", "\\x"},
        {"a", "b", "a\\b"},
        {"a\\\\\\", "\\\\b", "a\\b"},
        {"\\root\\dir\\", "file", "\\root\\dir\\file"},
        {"a", "", "a\\"},
        {"a", nullptr, "a\\"},
        {"\\", "\\", "\\"},
        {"a/b", "c/d", "a/b\\c/d"},
    };
    for (const Case &c : cases) {
        // JoinPath writes the result into its first argument, so a copy keeps the row intact for
        // the failure message.
        std::string path = c.path;
        MyTools::JoinPath(path, c.tail);
        EXPECT_EQ(c.want, path) << c.path << " + " << (c.tail ? c.tail : "(null)");
    }
}

// --- checksum -------------------------------------------------------------

uint32_t ByteByByte(uint32_t value, const unsigned char *p, size_t n) {
    // This is the slow reference that the block functions are measured against: one ChecksumAdd
    // per byte, continuing from the given start value.
    for (size_t i = 0; i < n; ++i)
        MyTools::ChecksumAdd(p[i], value);
    return value;
}

TEST(ChecksumTest, KnownValues) {
    // The low half is the sum of the bytes and the high half is the sum of the low half after each
    // byte, both modulo 65521 and both starting at 0. For "abc" the low half goes 97, 195, 294 and
    // the high half 97, 292, 586.
    EXPECT_EQ(0u, MyTools::ChecksumOfString(""));
    EXPECT_EQ(97u + 97u * 65536u, MyTools::ChecksumOfString("a"));
    EXPECT_EQ(294u + 586u * 65536u, MyTools::ChecksumOfString("abc"));
    EXPECT_EQ(294u + 586u * 65536u, MyTools::ChecksumOfBuffer("abc", 3));
    // A null pointer or a negative length gives 0, the same as an empty string, even when the
    // other argument looks usable.
    EXPECT_EQ(0u, MyTools::ChecksumOfString(nullptr));
    EXPECT_EQ(0u, MyTools::ChecksumOfBuffer(nullptr, 5));
    EXPECT_EQ(0u, MyTools::ChecksumOfBuffer("abc", -1));

    uint32_t v = 0;
    for (char c : std::string("abc"))
        MyTools::ChecksumAdd(uint8_t(c), v);
    EXPECT_EQ(294u + 586u * 65536u, v);
    // Bytes count as unsigned and both halves stay below 65521.
    v = 65520u + 65520u * 65536u;
    // Low half: 65520 + 255 = 65775, less 65521 is 254. High half: 65520 + 254 = 65774, less 65521
    // is 253. A byte taken as signed would add -1 instead of 255.
    MyTools::ChecksumAdd(0xff, v);
    EXPECT_EQ(254u + 253u * 65536u, v);
}

TEST(ChecksumTest, FastPathEqualsByteByByteDefinition) {
    // The sizes sit on and around the places where a block loop changes step. With 0xff bytes and
    // both halves starting at 65520, 5552 is the largest count whose high sum still fits in 32
    // bits (4294690200); with 5553 bytes it would overflow unless reduced earlier.
    const size_t sizes[] = {1,    2,     15,     16,     17,     5551,   5552,
                            5553, 65521, 131071, 131072, 131073, 300000, (1u << 20) + 3};
    unsigned seed = 20;
    for (size_t n : sizes) {
        // Each size gets its own seed, and the seeds are the same in every run, so a failure can
        // be repeated.
        auto random = RandomBytes(n, ++seed);
        std::vector<unsigned char> ones(n, 0xff); // largest sums: most modulo steps
        for (const auto *bytes : {&random, &ones}) {
            EXPECT_EQ(ByteByByte(0, bytes->data(), n),
                      MyTools::ChecksumOfBuffer(bytes->data(), int(n)))
                << "size " << n;
            // The start values keep the rule that both halves are below 65521. The last one has
            // both halves at their maximum, which leaves the least room before a sum overflows.
            for (uint32_t start :
                 {1u, 0x1234abcdu % 65521u + (0x5678u << 16), 65520u + 65520u * 65536u}) {
                EXPECT_EQ(ByteByByte(start, bytes->data(), n),
                          MyTools::ChecksumUpdate(start, bytes->data(), n))
                    << "size " << n << " start " << start;
            }
        }
    }
}

TEST(ChecksumTest, UpdateInPiecesEqualsOneRun) {
    auto bytes = RandomBytes(200000, 40);
    uint32_t v = 0;
    size_t done = 0;
    // The comma expression takes the checksum at the old offset before done moves on. The empty
    // first piece must leave the value unchanged.
    for (size_t piece : {0u, 1u, 7u, 5552u, 65536u, 120000u})
        v = MyTools::ChecksumUpdate(v, bytes.data() + done, piece), done += piece;
    // The listed pieces cover 191096 bytes, so this last call takes the remaining 8904.
    v = MyTools::ChecksumUpdate(v, bytes.data() + done, bytes.size() - done);
    EXPECT_EQ(MyTools::ChecksumOfBuffer(bytes.data(), int(bytes.size())), v);
}

TEST(ChecksumTest, StreamIsReadInPiecesOf128KiB) {
    auto bytes = RandomBytes(400000, 41);
    // The counts cover no piece, a single byte, exactly one full piece, one byte more, two pieces
    // and a bit, and all that is left after offset 7 (400000 - 7 = 399993).
    for (int count : {0, 1, 131072, 131073, 262144 + 5, 399993}) {
        qmtest::FailingStream s;
        s.write(bytes.data(), int(bytes.size()));
        s.seek(7, 0);
        // Cleared after the set-up, so that only reads made by ChecksumOfStream count towards the
        // limit.
        s.largestRead = 0;
        // A start value other than 0 shows that the stream version continues from v and does not
        // begin afresh.
        const uint32_t start = 0x00ff0100u;
        uint32_t v = start;
        MyTools::ChecksumOfStream(s, count, v);
        EXPECT_EQ(ByteByByte(start, bytes.data() + 7, size_t(count)), v) << count;
        // The stream must end right behind the last byte summed, so no piece may read ahead of the
        // count.
        EXPECT_EQ(7 + count, s.GetPosition());
        EXPECT_LE(s.largestRead, 131072);
    }
}

TEST(ChecksumTest, StreamShorterThanAskedRaises) {
    TMyMemoryStream s;
    s.write("abcdef", 6);
    s.seek(2, 0);
    uint32_t v = 0;
    // Only four bytes are left after the seek, so asking for five raises the stream's read error.
    EXPECT_EQ("TMyStream.ReadErr", qmtest::RaisedId([&] { MyTools::ChecksumOfStream(s, 5, v); }));
}

// --- entry times ----------------------------------------------------------

TEntryTime Time(int y, int mo, int d, int dow, int h, int mi, int s, int ms) {
    // The values follow the member order of TEntryTime, with the day before the day of the week;
    // two swapped values would still compile. The casts are needed because braces do not allow
    // narrowing from int.
    return TEntryTime{int16_t(y), int16_t(mo), int16_t(d), int16_t(dow),
                      int16_t(h), int16_t(mi), int16_t(s), int16_t(ms)};
}

TEST(CompareTimeTest, OrderOfFields) {
    // Where a row decides on one field, the smaller fields often point the other way: 14 June
    // 23:59:59.999 must still sort before 15 June 12:30. A comparison that let a smaller field win
    // would fail.
    const TEntryTime base = Time(2020, 6, 15, 1, 12, 30, 30, 500);
    struct Case {
        TEntryTime other; // compared as _qbx_comparetime(other, base)
        int want;
    } cases[] = {
        {base, 0},
        {Time(2020, 6, 15, 5, 12, 30, 30, 500), 0}, // day of week is not compared
        {Time(2021, 1, 1, 1, 0, 0, 0, 0), 1},       // later year, earlier month
        {Time(2019, 12, 31, 1, 23, 59, 59, 999), -1},
        {Time(2020, 7, 1, 1, 0, 0, 0, 0), 1},
        {Time(2020, 6, 14, 1, 23, 59, 59, 999), -1},
        {Time(2020, 6, 15, 1, 13, 0, 0, 0), 1},
        {Time(2020, 6, 15, 1, 12, 29, 59, 999), -1},
        {Time(2020, 6, 15, 1, 12, 30, 31, 0), 1},
        {Time(2020, 6, 15, 1, 12, 30, 30, 499), -1},
        {Time(-5, 6, 15, 1, 12, 30, 30, 500), -1}, // fields are signed
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.want, MyTools::_qbx_comparetime(&c.other, &base))
            << c.other.wYear << "-" << c.other.wMonth << "-" << c.other.wDay;
        // Swapping the arguments must flip the sign and keep 0 as 0.
        EXPECT_EQ(-c.want, MyTools::_qbx_comparetime(&base, &c.other));
    }
    // A null on either side compares as equal, so a result of 0 alone does not prove that two
    // times were compared.
    EXPECT_EQ(0, MyTools::_qbx_comparetime(nullptr, &base));
    EXPECT_EQ(0, MyTools::_qbx_comparetime(&base, nullptr));
    EXPECT_EQ(0, MyTools::_qbx_comparetime(nullptr, nullptr));
}

TEST(EntryTimeTest, LayoutIsSixteenBytesDayBeforeDayOfWeek) {
    // The Windows SYSTEMTIME has the same size but puts the day of the week before the day, so
    // copying one onto the other byte for byte would swap those two fields.
    EXPECT_EQ(16u, sizeof(TEntryTime));
    EXPECT_EQ(0u, offsetof(TEntryTime, wYear));
    EXPECT_EQ(2u, offsetof(TEntryTime, wMonth));
    EXPECT_EQ(4u, offsetof(TEntryTime, wDay));
    EXPECT_EQ(6u, offsetof(TEntryTime, wDayOfWeek));
    EXPECT_EQ(8u, offsetof(TEntryTime, wHour));
    EXPECT_EQ(14u, offsetof(TEntryTime, wMilliseconds));
}

// Runs each test in a fixed zone 5 h 30 min east of UTC, without daylight saving.
class LocalTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *tz = getenv("TZ");
        hadTz_ = tz != nullptr;
        // The text is copied because the pointer from getenv may become invalid once setenv
        // changes the variable.
        if (tz) oldTz_ = tz;
        // The sign in a POSIX TZ string is reversed: -5:30 means ahead of UTC.
        setenv("TZ", "IST-5:30", 1);
        // localtime_r need not look at TZ again by itself, so the zone is loaded here and once
        // more after the restore.
        tzset();
    }
    void TearDown() override {
        // An unset TZ and an empty one are different settings, hence the separate flag.
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static void ExpectLike(const TEntryTime &t, time_t secs, int ms) {
        // The expected fields come from the C library in the same zone. A time_t has no fraction,
        // so the milliseconds are passed separately; tm counts years from 1900 and months from 0.
        struct tm tm {};
        ASSERT_NE(nullptr, localtime_r(&secs, &tm));
        EXPECT_EQ(tm.tm_year + 1900, t.wYear);
        EXPECT_EQ(tm.tm_mon + 1, t.wMonth);
        EXPECT_EQ(tm.tm_mday, t.wDay);
        EXPECT_EQ(tm.tm_wday, t.wDayOfWeek);
        EXPECT_EQ(tm.tm_hour, t.wHour);
        EXPECT_EQ(tm.tm_min, t.wMinute);
        EXPECT_EQ(tm.tm_sec, t.wSecond);
        EXPECT_EQ(ms, t.wMilliseconds);
    }

    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(LocalTimeTest, ConvertsToLocalBrokenDownTime) {
    // 2023-11-14 22:13:20.1234567 UTC is Wednesday 2023-11-15 03:43:20.123 here.
    TFileTime t = kUnixEpoch + 1700000000ULL * kUnitsPerSecond + 1234567;
    TEntryTime e = MyTools::ToEntryTime(t);
    ExpectLike(e, 1700000000, 123);
    const TEntryTime want = Time(2023, 11, 15, 3, 3, 43, 20, 123);
    EXPECT_EQ(0, MyTools::_qbx_comparetime(&e, &want));
    // _qbx_comparetime skips the day of the week, so it needs its own check; Sunday is 0.
    EXPECT_EQ(3, e.wDayOfWeek);
}

TEST_F(LocalTimeTest, TimesBefore1970AndTheEndsOfTheRange) {
    // 1960-06-01 12:00:00.999 UTC
    ExpectLike(MyTools::ToEntryTime(kUnixEpoch - 302443200ULL * kUnitsPerSecond + 9990000),
               -302443200, 999);
    // The first file time, 1601-01-01 00:00 UTC, as a damaged or unset time reads.
    TEntryTime first = MyTools::ToEntryTime(0);
    // File time 0 lies 11644473600 seconds before 1970. The zone east of UTC moves it forward to
    // 05:30 on the same day, so the year stays 1601.
    ExpectLike(first, -11644473600LL, 0);
    EXPECT_EQ(1601, first.wYear);
    // The largest file time must not break the conversion.
    TEntryTime last = MyTools::ToEntryTime(~TFileTime(0));
    // This time falls around the year 60056, beyond what a 16-bit signed year can hold, so only
    // the milliseconds are checked.
    EXPECT_GE(last.wMilliseconds, 0);
    EXPECT_LE(last.wMilliseconds, 999);
}

class FileToolsTest : public qmtest::TempDirTest {};

TEST_F(FileToolsTest, Attributes) {
    std::string file = Path("f.txt"), folder = Path("d");
    WriteFile(file, "x");
    // The mode is set explicitly because the one given at creation depends on the umask.
    ASSERT_EQ(0, chmod(file.c_str(), 0664));
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    EXPECT_EQ(MyTools::kAttrNormal, MyTools::GetFileAttr(file.c_str()));
    EXPECT_EQ(MyTools::kAttrDirectory, MyTools::GetFileAttr(folder.c_str()));
    // A path that cannot be looked up gives 0 and raises nothing.
    EXPECT_EQ(0u, MyTools::GetFileAttr(Path("missing").c_str()));
    EXPECT_EQ(0u, MyTools::GetFileAttr(nullptr));
    EXPECT_EQ(0u, MyTools::GetFileAttr(""));

    EXPECT_TRUE(MyTools::SetFileReadOnly(file.c_str(), true));
    EXPECT_EQ(MyTools::kAttrReadOnly, MyTools::GetFileAttr(file.c_str()));
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    EXPECT_EQ(0444u, st.st_mode & 0777u); // nobody keeps write permission
    EXPECT_TRUE(MyTools::SetFileReadOnly(file.c_str(), false));
    EXPECT_EQ(MyTools::kAttrNormal, MyTools::GetFileAttr(file.c_str()));
    ASSERT_EQ(0, stat(file.c_str(), &st));
    // Only the owner's write bit is required to come back; the bits for group and others are left
    // open.
    EXPECT_TRUE(st.st_mode & S_IWUSR);

    EXPECT_TRUE(MyTools::SetFileReadOnly(folder.c_str(), true));
    EXPECT_EQ(MyTools::kAttrDirectory | MyTools::kAttrReadOnly,
              MyTools::GetFileAttr(folder.c_str()));
    // SetFileAttr replaces the flags: passing the directory flag without the read-only flag makes
    // the folder writable again.
    EXPECT_TRUE(MyTools::SetFileAttr(folder.c_str(), MyTools::kAttrDirectory));
    EXPECT_EQ(MyTools::kAttrDirectory, MyTools::GetFileAttr(folder.c_str()));
    EXPECT_FALSE(MyTools::SetFileReadOnly(Path("missing").c_str(), true));
}

TEST_F(FileToolsTest, FileExists) {
    std::string file = Path("f.txt");
    WriteFile(file, "");
    EXPECT_TRUE(MyTools::FileExists(file.c_str()));
    // Folders count as existing, and so does the empty file above.
    EXPECT_TRUE(MyTools::FileExists(dir_.c_str()));
    EXPECT_FALSE(MyTools::FileExists(Path("missing").c_str()));
    EXPECT_FALSE(MyTools::FileExists(""));
    EXPECT_FALSE(MyTools::FileExists(nullptr));
}

TEST_F(FileToolsTest, TempDirFollowsTmpdir) {
    const char *old = getenv("TMPDIR");
    // Copied before the first setenv, which may invalidate the pointer. TMPDIR belongs to the
    // whole process, so it is put back at the end for later tests.
    std::string saved = old ? old : "";
    setenv("TMPDIR", dir_.c_str(), 1);
    // The result ends in exactly one slash, whether or not TMPDIR already has one.
    EXPECT_EQ(dir_ + "/", MyTools::GetTempDir());
    setenv("TMPDIR", (dir_ + "/").c_str(), 1);
    EXPECT_EQ(dir_ + "/", MyTools::GetTempDir());
    // A value that names no existing folder is passed over in favour of /tmp/.
    setenv("TMPDIR", Path("not-a-folder").c_str(), 1);
    EXPECT_EQ("/tmp/", MyTools::GetTempDir());
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(FileToolsTest, ModifyTimeMatchesStat) {
    std::string file = Path("t.txt");
    WriteFile(file, "x");
    // Now, before 1970, and far beyond the range of 64-bit nanoseconds (year 2400; ext4 keeps times
    // up to 2446).
    for (time_t secs : {time_t(1700000000), time_t(-302443200), time_t(13569465600)}) {
        struct timespec ts[2] = {{secs, 987654321}, {secs, 987654321}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), ts, 0));
        struct stat st;
        ASSERT_EQ(0, stat(file.c_str(), &st));
        // A file system with a narrower range may store another second; the test then stops here
        // and not at the conversion below.
        ASSERT_EQ(secs, st.st_mtim.tv_sec);
        TFileTime got = 1;
        MyTools::GetFileModifyTime(got, file.c_str());
        // The seconds are multiplied as signed numbers because they are negative before 1970. The
        // nanoseconds always count forward from the second, so they are added in both cases.
        EXPECT_EQ(TFileTime(int64_t(kUnixEpoch) + int64_t(secs) * int64_t(kUnitsPerSecond)) +
                      TFileTime(st.st_mtim.tv_nsec / 100),
                  got)
            << secs;
        // 987654321 ns is 9876543 whole units; the last 21 ns are cut off, not rounded.
        EXPECT_EQ(9876543u, got % kUnitsPerSecond);

        TFileTime created = 0, modified = 0;
        EXPECT_TRUE(MyTools::GetFileTimes(file.c_str(), &created, &modified));
        EXPECT_EQ(got, modified);
        // utimensat does not set the creation time, so it is only checked for being present.
        EXPECT_NE(0u, created);
    }
    std::string missing = Path("missing");
    TFileTime got = 0;
    // A missing file raises here, whereas SetFileModifyTime reports it by returning false.
    EXPECT_EQ("TMyFileStream.OpenFileErr",
              qmtest::RaisedId([&] { MyTools::GetFileModifyTime(got, missing.c_str()); }));
}

TEST_F(FileToolsTest, SetModifyTimeRoundTrips) {
    std::string file = Path("t.txt");
    WriteFile(file, "x");
    // The last entry is the hardest: one unit before 1970 is second -1 plus 999999900 ns. Division
    // that rounds towards zero would give second 0 and a negative fraction.
    const TFileTime times[] = {
        kUnixEpoch + 1700000000ULL * kUnitsPerSecond + 1234567, // with 100-ns units
        kUnixEpoch - 302443200ULL * kUnitsPerSecond + 1,        // before 1970
        kUnixEpoch + 13569465600ULL * kUnitsPerSecond + 5,      // year 2400
        kUnixEpoch,
        kUnixEpoch - 1,
    };
    for (TFileTime t : times) {
        ASSERT_TRUE(MyTools::SetFileModifyTime(file.c_str(), t));
        TFileTime back = 0;
        MyTools::GetFileModifyTime(back, file.c_str());
        // Exact equality needs a file system that keeps times to 100 ns or finer.
        EXPECT_EQ(t, back);
    }
    EXPECT_FALSE(MyTools::SetFileModifyTime(Path("missing").c_str(), kUnixEpoch));
}

TEST(FileTimeTest, NowIsTheCurrentTime) {
    // The two readings bracket the call, so no tolerance is needed. Both bounds are cut to whole
    // units, and the test relies on the clock not being set back in between.
    struct timespec before, after;
    clock_gettime(CLOCK_REALTIME, &before);
    TFileTime now = MyTools::NowFileTime();
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GE(now, kUnixEpoch + TFileTime(before.tv_sec) * kUnitsPerSecond +
                       TFileTime(before.tv_nsec / 100));
    EXPECT_LE(now, kUnixEpoch + TFileTime(after.tv_sec) * kUnitsPerSecond +
                       TFileTime(after.tv_nsec / 100));
}

TEST(FileTimeTest, UnixConversions) {
    EXPECT_EQ(kUnixEpoch, MyTools::UnixNsToFileTime(0));
    EXPECT_EQ(0, MyTools::FileTimeToUnixNs(kUnixEpoch));
    // One unit before 1970 is -100 ns, so the result has to be signed.
    EXPECT_EQ(-100, MyTools::FileTimeToUnixNs(kUnixEpoch - 1));
    EXPECT_EQ(1700000000123456700LL,
              MyTools::FileTimeToUnixNs(kUnixEpoch + 1700000000ULL * kUnitsPerSecond + 1234567));
    // 1700000000123456700 ns divided by 100 is 17000000001234567 units, which are then added to
    // the epoch.
    EXPECT_EQ(kUnixEpoch + 17000000001234567ULL, MyTools::UnixNsToFileTime(1700000000123456700LL));
}

// --- waiting --------------------------------------------------------------

class WaitTest : public ::testing::Test {
  protected:
    // The tick offset outlives a test, so it is cleared here even when an assertion has failed.
    void TearDown() override { MyTools::SetTickOffsetForTesting(0); }

    // Waits and checks against the steady clock: never shorter than asked, and
    // not much longer either.
    static void ExpectWaitOf(int ms) {
        // The steady clock is independent of the tick offset, so it still measures the true wait
        // when a test has moved the counter.
        auto t0 = std::chrono::steady_clock::now();
        int reported = MyTools::WaitMilliseconds(ms);
        auto real = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        EXPECT_GE(real, double(ms));
        EXPECT_GE(reported, ms);
        // The extra second is slack for a busy machine.
        EXPECT_LT(reported, ms + 1000);
        EXPECT_LT(real, ms + 1000.0);
    }
};

TEST_F(WaitTest, WaitsAtLeastTheTimeAsked) {
    for (int i = 0; i < 5; ++i)
        ExpectWaitOf(7);
    ExpectWaitOf(40);
    ExpectWaitOf(0);
}

TEST_F(WaitTest, TickCounterWrapInsideTheWait) {
    MyTools::SetTickOffsetForTesting(0);
    // Read with the offset at 0, since the next offset is worked out from the plain counter.
    uint32_t raw = MyTools::GetTickCount();
    // Put the start 5 ms before the 32-bit counter wraps.
    MyTools::SetTickOffsetForTesting(0xFFFFFFFFu - 4u - raw);
    // The counter now starts at about 0xFFFFFFFB, and the bound leaves room for only a few ticks
    // to pass before this read.
    EXPECT_GE(MyTools::GetTickCount(), 0xFFFFFFF0u);
    // The wait crosses zero after about 5 ms. Elapsed time stays right only as an unsigned 32-bit
    // difference: 35 - 0xFFFFFFFB is 40.
    ExpectWaitOf(40);
    EXPECT_LT(MyTools::GetTickCount(), 1000u); // the counter did wrap during the wait
}

TEST(TimerTest, ElapsedSecondsFollowMilliseconds) {
    TMyTimer timer;
    MyTools::WaitMilliseconds(20);
    double ms = timer.ElapsedMilliseconds();
    double s = timer.ElapsedSeconds();
    EXPECT_GE(ms, 20.0);
    EXPECT_GE(s, 0.020);
    // The seconds are read after the milliseconds, so they may be slightly ahead; half a second is
    // allowed for that.
    EXPECT_LT(s, ms * 0.001 + 0.5);
}

// --- links ----------------------------------------------------------------

TEST(NormalizeLinkTest, Cases) {
    struct Case {
        std::string in;
        bool ok;
        std::string out;
    } cases[] = {
        {"  HTTP://Example.com/Page \t\r\n", true, "HTTP://Example.com/Page"},
        {"https://x.org", true, "https://x.org"},
        {"MAILTO:someone@x.org", true, "MAILTO:someone@x.org"},
        {"ftp://host/a\\b", true, "ftp://host/a/b"},
        {"wais://w", true, "wais://w"},
        {"c:\\Docs\\file.txt", true, "file://c:/Docs/file.txt"},
        {"Z:/x", true, "file://Z:/x"},
        {"\\\\server\\share\\f", true, "file:////server/share/f"},
        {"//server", true, "http://www.//server.com"},
        {"john.doe@example.com", true, "mailto:john.doe@example.com"},
        {"me@host", true, "http://www.me@host.com"},
        {"word", true, "http://www.word.com"},
        {"example.org", true, "http://example.org"},
        {"\x01\x1f word \x7f", true, "http://www.word \x7f.com"},
        {" \t\r\n ", false, ""},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        // NormalizeLink rewrites its argument; blank text returns false and ends up empty.
        std::string text = c.in;
        EXPECT_EQ(c.ok, MyTools::NormalizeLink(text)) << c.in;
        EXPECT_EQ(c.out, text) << c.in;
    }
}

TEST(NormalizeLinkTest, PrefixTableOrder) {
    const char *want[9] = {"http://",   "mailto:", "file://", "ftp://",  "telnet://",
                           "gopher://", "news://", "wais://", "https://"};
    // Each prefix is tied to its index, so inserting or moving one fails here. An entry added
    // after the ninth would go unnoticed.
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(want[i], MyTools::LinkPrefixes[i]);
}

TEST(WildcardMatchTest, Cases) {
    struct Case {
        const char *text;
        const char *pattern;
        bool want;
    } cases[] = {
        {"//server/share", "//*/*", true},
        {"///", "//*/*", true},
        {"//server", "//*/*", false},
        {"/a/b", "//*/*", false},
        {"a@b.c", "*@*.*", true},
        {"A@B.C", "*@*.*", true},
        {"a.b@c", "*@*.*", false},
        {"@.", "*@*.*", true},
        {"abc", "ABC", true},
        {"abcd", "abc", false},
        {"xabc", "abc", false},
        {"abc", "a*c", true},
        {"ac", "a*c", true},
        {"a", "a*a", false}, // the first and last pieces may not share a byte
        {"aXa", "a*a", true},
        {"README.TXT", "*.txt", true},
        {"notes.txt.bak", "*.txt", false},
        {"anything", "*", true},
        {"", "*", false},
        {"", "", false},
        {"x", nullptr, false},
        {nullptr, "*", false},
    };
    // Null pointers are replaced in the message because streaming a null char pointer is
    // undefined.
    for (const Case &c : cases)
        EXPECT_EQ(c.want, MyTools::WildcardMatch(c.text, c.pattern))
            << (c.text ? c.text : "(null)") << " ~ " << (c.pattern ? c.pattern : "(null)");
}

} // namespace
