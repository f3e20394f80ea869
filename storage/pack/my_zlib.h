// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// TMyZlib: packs and unpacks zlib streams (RFC 1950) stream to stream through
// two 8192-byte buffers, for the "ZLIB" pack method (code 0).
#pragma once

#include <cstddef>
#include <memory>

class TMyStream;
struct z_stream_s;

class TMyZlib {
  public:
    // Results besides 0 (success); the values are zlib's own error codes.
    enum : int {
        StatusOk = 0,
        StatusStreamError = -2,  // Z_STREAM_ERROR: a level outside -1..9
        StatusDataError = -3,    // Z_DATA_ERROR: damaged, truncated or dictionary-bound input
        StatusMemError = -4,     // Z_MEM_ERROR: zlib could not allocate its state
        StatusBufError = -5,     // Z_BUF_ERROR: deflate could not finish the stream
        StatusVersionError = -6, // Z_VERSION_ERROR: the linked zlib does not fit the header
    };

    TMyZlib();
    ~TMyZlib();
    TMyZlib(const TMyZlib &) = delete;
    TMyZlib &operator=(const TMyZlib &) = delete;

    // Packs the bytes from source's position to its end into one zlib stream
    // (window bits 15, memory level 8, default strategy) appended at destination's
    // position. level: zlib's, 0..9 or -1 for its default. Returns 0 or a status
    // above; on failure the destination holds an incomplete stream.
    int Compress(TMyStream &source, TMyStream &destination, int level);
    // Unpacks one zlib stream from source's position and appends the bytes to
    // destination. Returns 0 only when the stream's end and its Adler-32 were
    // reached; bytes after the stream's end are ignored.
    //
    // Both read the source with _read (a short count is its end) and write with the
    // raising write, so a failing destination raises the stream's write record.
    int Decompress(TMyStream &source, TMyStream &destination);
    // The same for a stream wholly in memory, unpacked in one step into out
    // (at most outSize bytes; *produced gets the count). Returns 0, or
    // StatusDataError for a damaged stream, or StatusBufError when the bytes
    // do not fit in outSize.
    static int DecompressBuffer(const void *in, size_t inSize, void *out, size_t outSize,
                                size_t *produced);

    // Status of the last zlib call.
    int LastStatus() const { return status_; }

  private:
    // Hands out the output buffer's bytes; returns how many were written.
    int WriteOut(TMyStream &destination, z_stream_s &z);

    std::unique_ptr<z_stream_s> stream_;   // inflate's state; deflate's is kept per thread
    int status_ = 0;                       // of the last zlib call
    std::unique_ptr<unsigned char[]> in_;  // kBufferSize bytes read from the source
    std::unique_ptr<unsigned char[]> out_; // kBufferSize bytes for zlib's output
};
