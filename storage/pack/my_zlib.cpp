// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "my_zlib.h"

#include <algorithm>
#include <cstring>

#include <libdeflate.h>
#include <zlib.h>

#include "my_stream.h"

namespace {

constexpr int kBufferSize = 8192;
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;

static_assert(TMyZlib::StatusStreamError == Z_STREAM_ERROR &&
              TMyZlib::StatusDataError == Z_DATA_ERROR && TMyZlib::StatusMemError == Z_MEM_ERROR &&
              TMyZlib::StatusBufError == Z_BUF_ERROR &&
              TMyZlib::StatusVersionError == Z_VERSION_ERROR);

// Ends deflate or inflate however the call is left, also by a stream's raise.
class TEndGuard {
  public:
    TEndGuard(z_stream &stream, int (*end)(z_streamp)) : stream_(stream), end_(end) {}
    ~TEndGuard() { end_(&stream_); }
    TEndGuard(const TEndGuard &) = delete;
    TEndGuard &operator=(const TEndGuard &) = delete;

  private:
    z_stream &stream_;
    int (*end_)(z_streamp);
};

} // namespace

TMyZlib::TMyZlib()
    : stream_(std::make_unique<z_stream>()), in_(std::make_unique<unsigned char[]>(kBufferSize)),
      out_(std::make_unique<unsigned char[]>(kBufferSize)) {}

TMyZlib::~TMyZlib() = default;

int TMyZlib::WriteOut(TMyStream &destination, z_stream_s &z) {
    const int n = kBufferSize - int(z.avail_out);
    if (n > 0) destination.write(out_.get(), n);
    z.next_out = out_.get();
    z.avail_out = kBufferSize;
    return n;
}

namespace {

// deflate's state is about 270 KB; setting it up for every small note cost
// more than packing the note (fresh pages from the system, cleared each time).
// One state per thread is kept and reset, which gives the same bytes as a new one.
class TDeflateCache {
  public:
    ~TDeflateCache() {
        if (ready_) deflateEnd(&z_);
    }
    // -> the reset state for level, or null with *status set.
    z_stream *Take(int level, int *status) {
        if (ready_ && level_ == level) {
            *status = deflateReset(&z_);
            if (*status == Z_OK) return &z_;
        }
        Drop();
        z_ = z_stream();
        *status = deflateInit2(&z_, level, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
        if (*status != Z_OK) return nullptr;
        ready_ = true;
        level_ = level;
        return &z_;
    }
    // After a failure the state is not trusted again.
    void Drop() {
        if (ready_) deflateEnd(&z_);
        ready_ = false;
    }

  private:
    z_stream z_{};
    bool ready_ = false;
    int level_ = 0;
};

thread_local TDeflateCache deflateCache;

} // namespace

int TMyZlib::Compress(TMyStream &source, TMyStream &destination, int level) {
    z_stream *state = deflateCache.Take(level, &status_);
    if (!state) return status_;
    z_stream &z = *state;
    z.next_out = out_.get();
    z.avail_out = kBufferSize;
    // A raise from a stream leaves the state mid-stream: drop it then too.
    struct TDropUnlessDone {
        bool done = false;
        ~TDropUnlessDone() {
            if (!done) deflateCache.Drop();
        }
    } drop;

    for (;;) {
        if (z.avail_in == 0) {
            const int got = std::clamp(source._read(in_.get(), kBufferSize), 0, kBufferSize);
            if (got == 0) break;
            z.next_in = in_.get();
            z.avail_in = uInt(got);
        }
        status_ = deflate(&z, Z_NO_FLUSH);
        WriteOut(destination, z);
        if (status_ != Z_OK) break;
    }
    if (status_ == Z_OK) {
        int written;
        do {
            status_ = deflate(&z, Z_FINISH);
            written = WriteOut(destination, z);
        } while (status_ == Z_OK && written > 0);
    }
    if (status_ == Z_STREAM_END) {
        drop.done = true;
        return StatusOk;
    }
    return status_ < 0 ? status_ : StatusBufError;
}

int TMyZlib::Decompress(TMyStream &source, TMyStream &destination) {
    z_stream &z = *stream_;
    z = z_stream();
    z.next_out = out_.get();
    z.avail_out = kBufferSize;
    status_ = inflateInit2(&z, kWindowBits);
    if (status_ != Z_OK) return status_;
    TEndGuard guard(z, inflateEnd);

    // One loop for the whole stream: inflate may still hold output after the
    // source is used up, so calls go on until it reports the stream's end or can
    // make no more progress.
    bool endOfInput = false;
    for (;;) {
        if (z.avail_in == 0 && !endOfInput) {
            const int got = std::clamp(source._read(in_.get(), kBufferSize), 0, kBufferSize);
            if (got == 0) {
                endOfInput = true;
            } else {
                z.next_in = in_.get();
                z.avail_in = uInt(got);
            }
        }
        status_ = inflate(&z, Z_NO_FLUSH);
        WriteOut(destination, z);
        if (status_ == Z_STREAM_END) return StatusOk;
        if (status_ == Z_NEED_DICT) return StatusDataError; // no dictionary is ever used
        if (status_ == Z_BUF_ERROR) {
            // No progress: fine while more input may come, else the stream ends early.
            if (endOfInput || z.avail_in > 0) return StatusDataError;
            continue;
        }
        if (status_ != Z_OK) return status_;
    }
}

int TMyZlib::DecompressBuffer(const void *in, size_t inSize, void *out, size_t outSize,
                              size_t *produced) {
    // libdeflate unpacks a whole buffer two to three times as fast as zlib's
    // stream interface; one decompressor per thread is kept.
    struct TFree {
        void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, TFree> decompressor(
        libdeflate_alloc_decompressor());
    *produced = 0;
    if (!decompressor) return StatusMemError;
    size_t used = 0;
    // Bytes after the stream's end are ignored, as by Decompress.
    switch (libdeflate_zlib_decompress_ex(decompressor.get(), in, inSize, out, outSize, &used,
                                          produced)) {
    case LIBDEFLATE_SUCCESS:
        return StatusOk;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return StatusBufError;
    default:
        return StatusDataError;
    }
}
