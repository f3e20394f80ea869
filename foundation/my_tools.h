// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// MyTools: name rules, path joining, outside file attributes and times, the
// checksum, a millisecond timer and link helpers.
#pragma once

#include <cstdint>
#include <string>

#include "qbx_types.h"

class TMyStream;

// 100-nanosecond units since 1601-01-01 UTC.
typedef uint64_t TFileTime;

namespace MyTools {

// Windows-style attribute bits reported for outside files.
constexpr uint32_t kAttrReadOnly = 0x1;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrNormal = 0x80;

void CheckFileNameOK(const char *name);
bool IsFileNameOK(const char *name);

// path = path without trailing backslashes + "\" + tail without leading ones.
void JoinPath(std::string &path, const char *tail);
// The same for outside paths, with "/".
void JoinNativePath(std::string &path, const char *tail);

bool FileExists(const char *path);
uint32_t GetFileAttr(const char *path);
bool SetFileAttr(const char *path, uint32_t attributes);
bool SetFileReadOnly(const char *path, bool readOnly);
std::string GetTempDir(); // always ends with "/"
bool GetTempDir(std::string &out);

TFileTime NowFileTime();
// Raises the open error of the file stream when the file cannot be opened;
// 0 when its time cannot be read.
void GetFileModifyTime(TFileTime &out, const char *path);
// Times that a file system keeps for an outside file (creation falls back to
// the last status change where no birth time is kept).
bool GetFileTimes(const char *path, TFileTime *created, TFileTime *modified);
// Sets access and modification time; Linux cannot set a creation time.
bool SetFileModifyTime(const char *path, TFileTime modified);
TEntryTime ToEntryTime(TFileTime utc);
// The file time of a local time as ToEntryTime gives it (the day of week is
// not read); false when the fields make no valid date and time.
bool FromEntryTime(const TEntryTime &local, TFileTime &utc);
int64_t FileTimeToUnixNs(TFileTime t);
TFileTime UnixNsToFileTime(int64_t ns);

int _qbx_comparetime(const TEntryTime *a, const TEntryTime *b);

void ChecksumAdd(uint8_t byte, uint32_t &value);
uint32_t ChecksumOfBuffer(const void *bytes, int count);
// Continues a running checksum over more bytes.
uint32_t ChecksumUpdate(uint32_t value, const void *bytes, size_t count);
uint32_t ChecksumOfString(const char *text);
void ChecksumOfStream(TMyStream &stream, int count, uint32_t &value);

// Milliseconds of the monotonic clock, truncated to 32 bits.
uint32_t GetTickCount();
// Shifts the tick source; lets a test put a counter wrap inside a wait.
void SetTickOffsetForTesting(uint32_t offset);
int WaitMilliseconds(int milliseconds);

extern const char *const LinkPrefixes[9];
bool NormalizeLink(std::string &text);
bool WildcardMatch(const char *text, const char *pattern);

} // namespace MyTools

class _TMyTimerBase {
  public:
    _TMyTimerBase() : start_(MyTools::GetTickCount()) {}
    virtual ~_TMyTimerBase() = default;
    virtual double ElapsedSeconds() const { return ElapsedMilliseconds() * 0.001; }
    virtual double ElapsedMilliseconds() const {
        return double(uint32_t(MyTools::GetTickCount() - start_));
    }

  protected:
    uint32_t start_;
};

class TMyTimer : public _TMyTimerBase {};
