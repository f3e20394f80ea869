// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "my_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "my_exception.h"

TMyStream::~TMyStream() = default;

int TMyStream::read(void *buffer, int length) {
    if (length == 0) return 0;
    int got = _read(buffer, length);
    // A negative result counts as a failure just like a short one. Bytes already transferred are
    // not taken back, and GetSize in the message restores the position it finds.
    if (got != length) {
        throw EMyLocaleException(
            "TMyStream.ReadErr", "Fails to read data from stream!", "TMyStream::read()",
            MyFormatParams("AvailableSize = %d\nRequiredSize = %d\nStreamName = %s", GetSize(),
                           length, GetName())
                .c_str(),
            "This error should not occur in general, unless the file system,or removeable "
            "disk,or network connections meet troubles, also maybe other error occurs.");
    }
    return length;
}

int TMyStream::write(const void *buffer, int length) {
    if (length == 0) return 0;
    int put = _write(buffer, length);
    if (put != length) {
        throw EMyLocaleException(
            "TMyStream.WriteErr", "Fails to write data to stream!", "TMyStream::write()",
            MyFormatParams("CurStreamSize = %d\nWritingSize = %d\nStreamName = %s", GetSize(),
                           length, GetName())
                .c_str(),
            "This error should not occur in general, unless the file system,or removeable "
            "disk,or network connections meet troubles, also maybe other error occurs.");
    }
    return length;
}

int TMyStream::SetSize(int size) {
    int r = _SetSize(size);
    if (r < 0) {
        throw EMyLocaleException(
            "TMyStream.SetSizeErr", "Fails to change stream size!", "TMyStream::SetSize()",
            MyFormatParams("CurStreamSize = %d\nNewSize = %d\nStreamName = %s", GetSize(), size,
                           GetName())
                .c_str(),
            "It's very possible the stream size expand out of disk/storage space.");
    }
    return r;
}

void TMyStream::flush() {
    if (!_flush()) {
        throw EMyLocaleException("TMyStream.FlushErr", "Fails to flush stream !",
                                 "TMyStream::flush()",
                                 MyFormatParams("StreamName = %s", GetName()).c_str(), nullptr);
    }
}

void TMyStream::sync() {
    if (!_sync()) {
        throw EMyLocaleException("TMyStream.FlushErr", "Fails to flush stream !",
                                 "TMyStream::sync()",
                                 MyFormatParams("StreamName = %s", GetName()).c_str(), nullptr);
    }
}

int TMyStream::GetSize() {
    int pos = seek(0, 1);
    int end = seek(0, 2);
    // Callers may be in the middle of a record, so the position must be put back before returning.
    seek(pos, 0);
    return end;
}

int TMyStream::GetAvailable() {
    int pos = seek(0, 1);
    int end = seek(0, 2);
    seek(pos, 0);
    return end - pos;
}

int TMyStream::CopyFrom(TMyStream &source, int length) {
    int available = source.GetAvailable();
    // An exhausted source gives 0 even when a positive length was asked for; only a source with
    // some bytes left, but too few, raises below.
    if (length == 0 || available < 1) return 0;
    // A negative length means everything from the source's position to its end. The check for too
    // large a length comes before the first write, so that error leaves the destination untouched.
    if (length < 0)
        length = available;
    else if (length > available) {
        throw EMyLocaleException(
            "TMyStream.CopyStreamSizeErr", "Fails to copy stream due to stream size!",
            "TMyStream::CopyFrom(TMyStream&src,int len)",
            MyFormatParams("AvailableSize = %d\nRequiredSize = %d\nSrcStreamName = %s\n"
                           "DestStreamName = %s",
                           available, length, source.GetName(), GetName())
                .c_str(),
            nullptr);
    }
    constexpr int kChunk = 32768;
    // Not zero-filled: small copies are frequent and every byte is read before use.
    std::unique_ptr<char[]> buffer(new char[size_t(std::min(length, kChunk))]);
    for (int left = length; left > 0;) {
        int n = std::min(left, kChunk);
        source.read(buffer.get(), n);
        write(buffer.get(), n);
        left -= n;
    }
    return length;
}

// Reports failure as false instead of raising, and tries to restore the position either way. On
// success the stream really has the larger size; the new room is not just reserved.
bool TMyStream::TryExpand(int extra) {
    int pos = 0;
    bool ok = false;
    try {
        pos = GetPosition();
        int size = GetSize();
        // The sum is made in 64 bits because 2147483000 + 1000 does not fit an int. The throw only
        // leads to the catch below, which turns it into false.
        if (int64_t(size) + extra > INT32_MAX) throw EMyInternalError("stream limit");
        SetSize(size + extra);
        ok = true;
    } catch (...) {
        ok = false;
    }
    try {
        seek(pos, 0);
    } catch (...) {
    }
    return ok;
}

// Shifts a block towards the start of the stream: start 100, length 50, distance 30 copies bytes
// 100..149 to 70..119. distance must not exceed start. The size stays as it was, so the old tail
// remains until the caller overwrites or cuts it.
int TMyStream::MoveData(int start, int length, int distance) {
    if (start < 0 || length <= 0 || distance <= 0) return 0;
    constexpr int kChunk = 32768;
    std::vector<char> buffer(kChunk);
    // Pieces go from front to back because the ranges may overlap: each write ends below the first
    // byte not yet read. Going backwards would overwrite source bytes before they were copied.
    for (int done = 0; done < length;) {
        int n = std::min(length - done, kChunk);
        seek(start + done, 0);
        read(buffer.data(), n);
        seek(start + done - distance, 0);
        write(buffer.data(), n);
        done += n;
    }
    return length;
}

void TMyStream::WriteInt32(int32_t v) {
    // Shifting the unsigned form gives the same bytes on every machine, also for negative values:
    // -2 is stored as FE FF FF FF.
    uint8_t b[4] = {uint8_t(v), uint8_t(uint32_t(v) >> 8), uint8_t(uint32_t(v) >> 16),
                    uint8_t(uint32_t(v) >> 24)};
    write(b, 4);
}

int32_t TMyStream::ReadInt32() {
    uint8_t b[4];
    read(b, 4);
    // The bytes are widened to unsigned first, since a top byte of 128 or more shifted by 24 would
    // not fit a signed int.
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                   uint32_t(b[3]) << 24);
}

uint8_t TMyStream::ReadByte() {
    uint8_t b;
    read(&b, 1);
    return b;
}

// ---------------------------------------------------------------------------

TMyMemoryStream::TMyMemoryStream(int growStep) : growStep_(growStep < 1 ? 1 : growStep) {}

int TMyMemoryStream::_read(void *buffer, int length) {
    if (!buffer || length < 1 || size_ == 0) return 0;
    int n = std::min(length, size_ - position_);
    if (n <= 0) return 0;
    memcpy(buffer, data_.data() + position_, size_t(n));
    position_ += n;
    return n;
}

int TMyMemoryStream::_write(const void *buffer, int length) {
    if (!buffer || length < 1) return 0;
    // Grows only when the write passes the end: with size 15 and position 10, 20 bytes make the
    // size 30. A refused growth becomes 0, which the write wrapper reports as its own error.
    if (size_ - position_ < length) {
        if (int64_t(position_) + length > INT32_MAX) return 0;
        try {
            SetSize(position_ + length);
        } catch (const EMyLocaleException &) {
            return 0;
        }
    }
    memcpy(data_.data() + position_, buffer, size_t(length));
    position_ += length;
    return length;
}

int TMyMemoryStream::_SetSize(int size) {
    // Zero releases the storage, unlike Rewind, which keeps it. A negative size empties the stream
    // too, and is returned unchanged so that the wrapper raises.
    if (size <= 0) {
        std::vector<char>().swap(data_);
        position_ = size_ = 0;
        return size;
    }
    if (size_t(size) > data_.size()) {
        // Rounds up to whole grow steps: size 600 with step 512 gives 2 steps, 1024 bytes.
        size_t steps = (size_t(size) + size_t(growStep_) - 1) / size_t(growStep_);
        size_t capacity = steps * size_t(growStep_);
        // Grow geometrically underneath so that many small writes stay linear.
        capacity = std::max(capacity, std::min<size_t>(data_.size() * 2, size_t(INT32_MAX)));
        data_.resize(capacity, 0);
    }
    // After a shrink or Rewind the buffer still holds old bytes, so the range that becomes visible
    // is cleared here; resize zeroes only newly added capacity.
    if (size > size_) memset(data_.data() + size_, 0, size_t(size - size_));
    size_ = size;
    if (position_ > size_) position_ = size_;
    return size;
}

int TMyMemoryStream::seek(int offset, int origin) {
    int64_t p;
    switch (origin) {
    case 0:
        p = offset;
        break;
    case 1:
        p = int64_t(position_) + offset;
        break;
    case 2:
        p = int64_t(size_) + offset;
        break;
    default:
        MyInternalFailure("TMyMemoryStream::seek: bad origin");
    }
    // Seeking outside the text stops at its nearest end, so no gap can arise: with size 100,
    // offset -150 from the end lands on 0. The caller sees the real position in the result.
    position_ = int(std::clamp<int64_t>(p, 0, size_));
    return position_;
}
