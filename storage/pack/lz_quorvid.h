// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// LZ_QUORVID 0.1, the library's own pack method (code 255): a greedy LZ77 coder
// with a 32 KiB window and hash chains whose depth follows the pack level. It
// writes a bit-packed token stream that ends in the Adler-32 of the unpacked
// bytes. Both directions work stream to stream through fixed buffers, so any
// content size is handled in constant memory. The byte layout is written up in
// doc/pack-formats.md.
#pragma once

class TMyStream;

namespace LzQuorvid {

// Results of Compress and Decompress. Anything but LzOk means the destination
// holds an incomplete or wrong result that the caller must discard; bytes already
// written are not taken back.
enum TLzStatus : int {
    LzOk = 0,
    LzBadHeader = -1,   // fewer than 4 bytes, no "XQZ" magic, or a version other than 1
    LzBadToken = -2,    // a token of type 3
    LzTruncated = -3,   // the input ends inside a token or before the end token
    LzBadDistance = -4, // a match reaches back before the first unpacked byte
    LzBadChecksum = -5, // the end token's Adler-32 differs from that of the unpacked bytes
    LzWriteFailed = -6, // the destination's _write accepted fewer bytes than given
};

constexpr int kMinLevel = 0;
constexpr int kMaxLevel = 9;

// Packs the bytes from source's position to its end and appends the packed stream
// at destination's position. level runs from 0 (fastest) to 9 (smallest); values
// outside are clamped. The packed bytes depend only on the input and the level.
// Returns LzOk or LzWriteFailed. The source is read with _read; a short count is
// taken as its end.
int Compress(TMyStream &source, TMyStream &destination, int level);

// Reads one packed stream from source's position and appends the unpacked bytes
// to destination. Returns LzOk or one of the failures above. Any input bytes are
// safe: the decoder stays inside its fixed buffers, always ends, and reports
// damage by status rather than by raising. Input is read ahead in 32 KiB pieces,
// so the source may be left past the end of the packed stream.
//
// Neither function raises for damaged data or short transfers; only what the
// streams themselves raise (and std::bad_alloc) passes through.
int Decompress(TMyStream &source, TMyStream &destination);

// A short English text for a status, for error records and logs.
const char *StatusText(int status);

} // namespace LzQuorvid
