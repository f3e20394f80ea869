// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "my_tools.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "fast_checksum.h"
#include "file_stream.h"
#include "my_exception.h"
#include "my_stream.h"
#include "my_string.h"

namespace MyTools {

namespace {
const char *const kForbidden[9] = {"/", "\\", ":", "*", "?", "\"", "<", ">", "|"};
constexpr int64_t kUnixEpochInFileTime = 11644473600LL; // seconds from 1601 to 1970
} // namespace

bool IsFileNameOK(const char *name) {
    if (!name || !*name) return false;
    for (const char *bad : kForbidden)
        if (strstr(name, bad)) return false;
    for (const char *p = name; *p; ++p) {
        // Bytes from 0x80 up turn negative here and pass, so UTF-8 names are accepted; only the
        // values 1 to 31 are refused.
        signed char c = static_cast<signed char>(*p);
        if (c > 0 && c < 32) return false;
    }
    return true;
}

void CheckFileNameOK(const char *name) {
    // Tested apart from the other rules so that an empty name raises its own message id instead of
    // the bad-character one.
    if (!name || !*name) {
        throw EMyLocaleException("MyTools.EmptyFileNameErr",
                                 "Folder or file name can NOT be empty!",
                                 "MyTools::CheckFileNameOK()", nullptr, nullptr);
    }
    if (!IsFileNameOK(name)) {
        std::string params = std::string("Filename = ") + name;
        throw EMyLocaleException(
            "MyTools.BadFileNameErr",
            "Bad folder name or file name.\nFolder name and file name NOT allow \nControl "
            "characters and '\\  /  :  *  ?  \"  <  >  |'",
            "MyTools::CheckFileNameOK()", params.c_str(),
            "The filename rule is same as Windows95/98/NT/2000 Filename Conventions");
    }
}

// Strips separators on both sides of the joint so that exactly one remains: "a//" and "/b" give
// "a/b". The separator is added in every case, so an empty path yields "/b" and a null or empty
// tail leaves the path ending in a separator.
static void JoinWith(std::string &path, const char *tail, char sep) {
    while (!path.empty() && path.back() == sep)
        path.pop_back();
    const char *t = tail ? tail : "";
    while (*t == sep)
        ++t;
    path += sep;
    path += t;
}

void JoinPath(std::string &path, const char *tail) {
    JoinWith(path, tail, '\\');
}
void JoinNativePath(std::string &path, const char *tail) {
    JoinWith(path, tail, '/');
}

bool FileExists(const char *path) {
    if (!path || !*path) return false;
    struct stat st;
    // Folders count as existing too. stat follows symbolic links, so a link whose target is gone
    // reports false.
    return stat(path, &st) == 0;
}

// Zero is reserved for failure: a writable plain file reports kAttrNormal, which lets
// SetFileReadOnly take 0 as "cannot be read". Only the owner's write bit decides read-only.
uint32_t GetFileAttr(const char *path) {
    if (!path || !*path) return 0;
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    uint32_t attr = 0;
    if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
    if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
    return attr ? attr : kAttrNormal;
}

bool SetFileAttr(const char *path, uint32_t attributes) {
    if (!path || !*path) return false;
    struct stat st;
    if (stat(path, &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    // Setting read-only takes the write bit from everyone, but clearing it gives the bit back to
    // the owner alone: 0664 becomes 0444, and that becomes 0644. The other attribute bits are
    // ignored.
    if (attributes & kAttrReadOnly)
        mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else
        mode |= S_IWUSR;
    // An unchanged mode succeeds without chmod, which would fail for a caller who does not own the
    // file.
    return mode == (st.st_mode & 07777) || chmod(path, mode) == 0;
}

bool SetFileReadOnly(const char *path, bool readOnly) {
    uint32_t attr = GetFileAttr(path);
    if (!attr) return false;
    attr = readOnly ? (attr | kAttrReadOnly) : (attr & ~kAttrReadOnly);
    return SetFileAttr(path, attr);
}

bool GetTempDir(std::string &out) {
    const char *env = getenv("TMPDIR");
    struct stat st;
    if (env && *env && stat(env, &st) == 0 && S_ISDIR(st.st_mode))
        out = env;
    else
        out = "/tmp";
    // Both branches leave out non-empty, which back() requires.
    if (out.back() != '/') out += '/';
    return true;
}

std::string GetTempDir() {
    std::string s;
    GetTempDir(s);
    return s;
}

// Seconds since 1970 (floored) and the 100-ns units after them. Exact for every
// file time: a time read from a document or an outside file may be anything.
static void SplitFileTime(TFileTime t, int64_t &secs, int64_t &units) {
    // Dividing before the cast keeps every 64-bit input in range. The remainder is never negative,
    // even before 1970: one unit before the epoch gives secs -1 and units 9999999.
    secs = int64_t(t / 10000000ULL) - kUnixEpochInFileTime;
    units = int64_t(t % 10000000ULL);
}

// Nanoseconds in 64 bits reach only from 1677 to 2262: saturate outside.
int64_t FileTimeToUnixNs(TFileTime t) {
    int64_t secs, units;
    SplitFileTime(t, secs, units);
    // The whole last second saturates, hence >=: 9223372036 seconds still fit as nanoseconds, but
    // adding the units could overflow. On the negative side the units only move the result toward
    // zero, so < is enough.
    if (secs >= INT64_MAX / 1000000000LL) return INT64_MAX;
    if (secs < INT64_MIN / 1000000000LL) return INT64_MIN;
    return secs * 1000000000LL + units * 100;
}

TFileTime UnixNsToFileTime(int64_t ns) {
    // The division truncates toward zero, so -150 ns becomes -1 unit. The sum stays positive for
    // every int64_t, because the 1601 offset is larger than the furthest negative value.
    return TFileTime(ns / 100 + kUnixEpochInFileTime * 10000000LL);
}

static TFileTime FromTimespec(const struct timespec &ts) {
    // The final -1 gives up the last, incomplete second: 2^64 units end partway through it, so
    // adding its nanoseconds could wrap. Times outside the range are clamped to 0 or to all ones.
    constexpr int64_t kMaxSecs = int64_t(UINT64_MAX / 10000000ULL) - kUnixEpochInFileTime - 1;
    if (ts.tv_sec < -kUnixEpochInFileTime) return 0;
    if (ts.tv_sec > kMaxSecs) return ~TFileTime(0);
    return TFileTime(ts.tv_sec + kUnixEpochInFileTime) * 10000000ULL + TFileTime(ts.tv_nsec) / 100;
}

TFileTime NowFileTime() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return FromTimespec(ts);
}

void GetFileModifyTime(TFileTime &out, const char *path) {
    TMyOpenReadFile file(path);
    struct stat st;
    out = fstat(file.Handle(), &st) == 0 ? FromTimespec(st.st_mtim) : 0;
}

bool GetFileTimes(const char *path, TFileTime *created, TFileTime *modified) {
    struct statx sx;
    if (statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_MTIME | STATX_CTIME, &sx) != 0) return false;
    auto conv = [](const struct statx_timestamp &t) {
        struct timespec ts {
            t.tv_sec, t.tv_nsec
        };
        return FromTimespec(ts);
    };
    if (modified) *modified = conv(sx.stx_mtime);
    // statx can succeed without supplying a birth time, so the returned mask has to be checked,
    // not just the return value.
    if (created) *created = (sx.stx_mask & STATX_BTIME) ? conv(sx.stx_btime) : conv(sx.stx_ctime);
    return true;
}

bool SetFileModifyTime(const char *path, TFileTime modified) {
    int64_t secs, units;
    SplitFileTime(modified, secs, units);
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = time_t(secs);
    // utimensat wants tv_nsec within 0 to 999999999 even for times before 1970, and the floored
    // split guarantees that.
    ts[0].tv_nsec = ts[1].tv_nsec = long(units * 100);
    return utimensat(AT_FDCWD, path, ts, 0) == 0;
}

TEntryTime ToEntryTime(TFileTime utc) {
    int64_t secs64, units;
    SplitFileTime(utc, secs64, units);
    time_t secs = time_t(secs64);
    struct tm tm {};
    localtime_r(&secs, &tm);
    TEntryTime t;
    t.wYear = int16_t(tm.tm_year + 1900);
    t.wMonth = int16_t(tm.tm_mon + 1);
    t.wDay = int16_t(tm.tm_mday);
    t.wDayOfWeek = int16_t(tm.tm_wday);
    t.wHour = int16_t(tm.tm_hour);
    t.wMinute = int16_t(tm.tm_min);
    t.wSecond = int16_t(tm.tm_sec);
    // Anything finer than a millisecond is dropped here, so converting back with FromEntryTime
    // does not restore the full file time.
    t.wMilliseconds = int16_t(units / 10000);
    return t;
}

bool FromEntryTime(const TEntryTime &local, TFileTime &utc) {
    const TEntryTime &t = local;
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > 31 || t.wHour < 0 || t.wHour > 23 || t.wMinute < 0 || t.wMinute > 59 ||
        t.wSecond < 0 || t.wSecond > 59 || t.wMilliseconds < 0 || t.wMilliseconds > 999)
        return false;
    struct tm tm {};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    // -1 makes mktime work out daylight saving itself. In the hour repeated when clocks go back,
    // the local fields fit two instants, so a round trip may land an hour away.
    tm.tm_isdst = -1;
    const time_t secs = mktime(&tm);
    // mktime moves a day past the month's end into the next month: not a date.
    if (tm.tm_mday != t.wDay || tm.tm_mon != t.wMonth - 1) return false;
    // A local time early on 1601-01-01 can fall before the file time epoch once converted to UTC;
    // the unsigned cast below would turn it into a huge value.
    if (int64_t(secs) < -kUnixEpochInFileTime) return false;
    utc = TFileTime(int64_t(secs) + kUnixEpochInFileTime) * 10000000ULL +
          TFileTime(t.wMilliseconds) * 10000ULL;
    return true;
}

int _qbx_comparetime(const TEntryTime *a, const TEntryTime *b) {
    if (!a || !b) return 0;
    // Fields run from most to least significant, so the first difference decides. The day of week
    // is left out because it follows from the date. A null argument compares as equal.
    const int16_t fa[7] = {a->wYear,   a->wMonth,  a->wDay,         a->wHour,
                           a->wMinute, a->wSecond, a->wMilliseconds};
    const int16_t fb[7] = {b->wYear,   b->wMonth,  b->wDay,         b->wHour,
                           b->wMinute, b->wSecond, b->wMilliseconds};
    for (int i = 0; i < 7; ++i)
        if (fa[i] != fb[i]) return fa[i] > fb[i] ? 1 : -1;
    return 0;
}

// One byte of the Adler-32 step: the low half sums the bytes, the high half sums the low halves,
// both modulo 65521. From 0, the bytes 1 and 2 give 0x00010001, then 0x00040003. ChecksumOfBuffer
// starts from 0 where standard Adler-32 starts from 1, so the results differ from the usual ones.
void ChecksumAdd(uint8_t byte, uint32_t &value) {
    uint32_t s1 = value & 0xFFFF, s2 = value >> 16;
    s1 = (s1 + byte) % 65521;
    s2 = (s2 + s1) % 65521;
    value = s1 + s2 * 65536;
}

uint32_t ChecksumUpdate(uint32_t value, const void *bytes, size_t count) {
    return FastChecksum::Update(value, bytes, count);
}

uint32_t ChecksumOfBuffer(const void *bytes, int count) {
    if (!bytes || count <= 0) return 0;
    return ChecksumUpdate(0, bytes, size_t(count));
}

uint32_t ChecksumOfString(const char *text) {
    return text ? ChecksumOfBuffer(text, int(strlen(text))) : 0;
}

// Continues from the value passed in, so the caller must initialize it; a count of zero or less
// leaves it alone. A count of 300000 is taken as pieces of 131072, 131072 and 37856 bytes.
void ChecksumOfStream(TMyStream &stream, int count, uint32_t &value) {
    constexpr int kPiece = 131072;
    if (count <= 0) return;
    std::vector<char> buffer(size_t(std::min(count, kPiece)));
    while (count > 0) {
        int n = std::min(count, kPiece);
        stream.read(buffer.data(), n);
        value = ChecksumUpdate(value, buffer.data(), size_t(n));
        count -= n;
    }
}

namespace {
std::atomic<uint32_t> g_tickOffset{0};
}

uint32_t GetTickCount() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    // The sum wraps modulo 2^32. Users must subtract ticks as uint32_t, as _TMyTimerBase does:
    // from 0xFFFFFFF0 to 0x10 is then 32 ms.
    return uint32_t(ms) + g_tickOffset.load(std::memory_order_relaxed);
}

void SetTickOffsetForTesting(uint32_t offset) {
    g_tickOffset.store(offset);
}

int WaitMilliseconds(int milliseconds) {
    // The tick counts whole milliseconds: a timer started in the middle of a tick
    // would end up to one millisecond early, so start on a fresh tick.
    for (uint32_t t = GetTickCount(); GetTickCount() == t;) {
    }
    // The timer takes its start tick on construction, so it must come after the loop above. Both
    // loops spin without sleeping, keeping a core busy for the whole wait.
    TMyTimer timer;
    double elapsed;
    while ((elapsed = timer.ElapsedMilliseconds()) < milliseconds) {
    }
    // Returns the time measured, which can exceed the request.
    return int(std::lround(elapsed));
}

// NormalizeLink picks entries 0, 1 and 2 by position, so these must keep their places.
const char *const LinkPrefixes[9] = {"http://",   "mailto:", "file://", "ftp://",  "telnet://",
                                     "gopher://", "news://", "wais://", "https://"};

static bool StartsWithNoCase(const std::string &s, const char *prefix) {
    size_t n = strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (MyToLower(s[i]) != MyToLower(prefix[i])) return false;
    return true;
}

bool NormalizeLink(std::string &text) {
    size_t b = 0, e = text.size();
    while (b < e && (unsigned char)text[b] <= 32)
        ++b;
    while (e > b && (unsigned char)text[e - 1] <= 32)
        --e;
    text = text.substr(b, e - b);
    // Must come before the tests below, whose patterns use forward slashes: "C:\notes" has to
    // become "C:/notes" to be seen as a drive path.
    for (char &c : text)
        if (c == '\\') c = '/';
    if (text.empty()) return false;
    for (const char *p : LinkPrefixes)
        if (StartsWithNoCase(text, p)) return true;
    for (char d = 'a'; d <= 'z'; ++d) {
        const char drive[4] = {d, ':', '/', 0};
        if (StartsWithNoCase(text, drive)) {
            text = LinkPrefixes[2] + text;
            return true;
        }
    }
    // A network share such as "\\srv\share" arrives here as "//srv/share". Testing it before the
    // mail pattern keeps a share path containing "@" from becoming a mail link.
    if (WildcardMatch(text.c_str(), "//*/*")) {
        text = LinkPrefixes[2] + text;
        return true;
    }
    if (WildcardMatch(text.c_str(), "*@*.*")) {
        text = LinkPrefixes[1] + text;
        return true;
    }
    if (text.find('.') == std::string::npos) text = "www." + text + ".com";
    text = LinkPrefixes[0] + text;
    return true;
}

static const char *FindNoCase(const char *hay, const char *needle, size_t n) {
    for (; *hay; ++hay) {
        size_t i = 0;
        while (i < n && hay[i] && MyToLower(hay[i]) == MyToLower(needle[i]))
            ++i;
        if (i == n) return hay;
    }
    return n == 0 ? hay : nullptr;
}

// Cuts the pattern at its stars: the first piece must start the text, the last must end it, and
// those between must occur in order, ignoring case. Only "*" is special; "?" is an ordinary
// character. Empty text never matches, not even "*".
bool WildcardMatch(const char *text, const char *pattern) {
    if (!text || !*text || !pattern) return false;
    std::vector<std::string> pieces;
    std::string cur;
    for (const char *p = pattern; *p; ++p) {
        if (*p == '*') {
            pieces.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    pieces.push_back(cur);
    // pieces.size() == number of stars + 1; first/last may be empty.
    const char *pos = text;
    size_t textLen = strlen(text);
    if (pieces.size() == 1) return MyStrICmp(text, pattern) == 0;
    const std::string &first = pieces.front();
    if (!first.empty()) {
        // The search returns the leftmost hit, so any result other than pos means the text does
        // not begin with this piece.
        if (strlen(pos) < first.size() || FindNoCase(pos, first.c_str(), first.size()) != pos)
            return false;
        pos += first.size();
    }
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        const std::string &piece = pieces[i];
        // Neighbouring stars, as in "a**b", produce empty pieces that demand nothing.
        if (piece.empty()) continue;
        // Taking the leftmost hit is enough without backtracking, since it leaves the most text
        // for later pieces.
        const char *hit = FindNoCase(pos, piece.c_str(), piece.size());
        if (!hit) return false;
        pos = hit + piece.size();
    }
    const std::string &last = pieces.back();
    if (last.empty()) return true;
    size_t rest = textLen - size_t(pos - text);
    // Keeps the last piece from reusing characters already matched: for "ab*ba" against "aba", one
    // character remains where two are needed.
    if (rest < last.size()) return false;
    const char *tail = text + textLen - last.size();
    for (size_t i = 0; i < last.size(); ++i)
        if (MyToLower(tail[i]) != MyToLower(last[i])) return false;
    return true;
}

} // namespace MyTools
