// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Encryption at rest, on libsodium: a key derived from a password (Argon2id)
// wraps a random content key, and byte streams are sealed in fixed-size
// authenticated chunks (XChaCha20-Poly1305 secretstream). The byte layouts are
// those of doc/file-format.md, "Encryption".
//
// Keys live in sodium_malloc memory (guarded, kept out of swap where the
// system allows, wiped when freed). No key, password or derived value ever
// goes into an error record. Every failure raises an EMyLocaleException.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "my_stream.h"

namespace QbxCrypto {

constexpr size_t kKeyBytes = 32;
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyIdBytes = 16;
constexpr size_t kWrapNonceBytes = 24;
constexpr size_t kWrappedKeyBytes = kKeyBytes + 16;
constexpr size_t kKeyRecordSize = 128;
// Bytes of the key record covered by the wrap's associated data.
constexpr size_t kKeyRecordBoundBytes = 56;

// Sealed streams. Version 1 chains its chunks (secretstream) and is read
// only; version 2, which new streams get, seals every chunk on its own, so
// that several threads seal and open a large stream at once.
constexpr int32_t kChunkSize = 65536;     // plaintext bytes of every chunk but the last
constexpr int32_t kChunkOverhead = 17;    // version 1: secretstream's tag byte and MAC
constexpr int32_t kStreamPrefixSize = 12; // magic, version, kind, chunk size
constexpr int32_t kStreamHeaderSize = kStreamPrefixSize + 24;   // version 1
constexpr int32_t kChunkOverheadV2 = 16;                        // the MAC
constexpr int32_t kStreamHeaderSizeV2 = kStreamPrefixSize + 16; // and the nonce prefix
constexpr int kStreamVersion = 2;                               // what is written
constexpr size_t kMaxBindingBytes = 64;
// Threads that seal or open the chunks of one large version-2 stream.
int SealThreads();

// Argon2id cost. The default takes about 0.35 s on the development machine;
// a reader accepts the stored values only within the limits, so that a
// hostile record cannot make an open run for minutes or exhaust memory.
struct TKdfParams {
    uint64_t OpsLimit = 3;
    uint64_t MemLimit = uint64_t(256) << 20; // bytes
};
constexpr uint64_t kMinOpsLimit = 1, kMaxOpsLimit = 16;
constexpr uint64_t kMinMemLimit = 8192, kMaxMemLimit = uint64_t(1) << 30;
bool AcceptableKdfParams(const TKdfParams &p);

// Makes libsodium ready (idempotent, thread-safe); raises when it cannot be.
void Init();

// A 32-byte key in sodium_malloc memory, wiped and freed with the object.
class TSecretKey {
  public:
    TSecretKey(); // zero bytes
    ~TSecretKey();
    TSecretKey(TSecretKey &&other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    TSecretKey &operator=(TSecretKey &&other) noexcept;
    TSecretKey(const TSecretKey &) = delete;
    TSecretKey &operator=(const TSecretKey &) = delete;

    static TSecretKey Random();
    unsigned char *Data() { return p_; }
    const unsigned char *Data() const { return p_; }
    bool Equals(const TSecretKey &other) const; // constant time

  private:
    unsigned char *p_;
};

// The stored key record (128 bytes, layout in doc/file-format.md).
struct TKeyRecord {
    uint8_t Version = 1;
    uint8_t Algorithm = 2; // Argon2id v1.3 (crypto_pwhash_ALG_ARGON2ID13)
    TKdfParams Kdf;
    std::array<uint8_t, kSaltBytes> Salt{};
    std::array<uint8_t, kKeyIdBytes> KeyId{}; // names the content key; kept by a rewrap
    std::array<uint8_t, kWrapNonceBytes> Nonce{};
    std::array<uint8_t, kWrappedKeyBytes> Wrapped{};

    std::array<uint8_t, kKeyRecordSize> Serialize() const;
    // Raises "TQbxCrypto.DamagedKeyRecord" for a wrong magic, version, algorithm,
    // non-zero reserved bytes or parameters outside the reader's limits.
    static TKeyRecord Parse(const uint8_t *bytes, size_t length);
};

// A new random content key and its record wrapped under password (not empty:
// "TQbxCrypto.EmptyPasswd").
TKeyRecord CreateKeyRecord(const char *password, size_t length, const TKdfParams &params,
                           TSecretKey &contentKey);
// The content key of record; a wrong password, or any changed byte of the
// record, raises "TQbxCrypto.IncorrectPasswd" (the two cannot be told apart).
TSecretKey UnwrapKey(const TKeyRecord &record, const char *password, size_t length);
// The same content key and key id under a new password, salt and nonce.
TKeyRecord RewrapKey(const TKeyRecord &record, const char *oldPassword, size_t oldLength,
                     const char *newPassword, size_t newLength, const TKdfParams &params);

// The same content key and key id wrapped under a new password, from the key
// itself (the holder opened the scope already); new salt and nonce.
TKeyRecord WrapKey(const TKeyRecord &record, const TSecretKey &key, const char *password,
                   size_t length, const TKdfParams &params);

// Associated data that binds a sealed stream to its place.
struct TBinding {
    std::array<uint8_t, kMaxBindingBytes> Bytes{};
    size_t Length = 0;
};
// A file's content: the stream id of its chain and its unpacked size.
TBinding ContentBinding(const TKeyRecord &record, int32_t streamId, int32_t unpackedSize);
// The document's index (FAT).
TBinding IndexBinding(const TKeyRecord &record);
// The sealed children of an encrypted branch.
TBinding BranchBinding(const TKeyRecord &record);

// Size of the sealed stream of plainLength bytes.
int64_t SealedSize(int64_t plainLength, int version = kStreamVersion);

// Seals what is written into it onto destination: the stream header at once,
// then one chunk per kChunkSize bytes. Finish writes the last chunk (tagged
// final); a writer destroyed without Finish leaves a stream that every reader
// refuses. Write-only; memory stays at two chunk buffers.
class TSealWriter : public TMyStream {
  public:
    // kind: a value of the caller kept in clear in the header (the inner pack
    // method of file content), covered by every chunk's authentication.
    // version 1 only for tests that show that readers still read it.
    TSealWriter(const TSecretKey &key, int32_t kind, const TBinding &binding,
                TMyStream &destination, int version = kStreamVersion);
    ~TSealWriter() override;
    TSealWriter(const TSealWriter &) = delete;
    TSealWriter &operator=(const TSealWriter &) = delete;

    void Finish();
    int64_t Written() const { return plainTotal_; }

    const char *GetName() const override { return destination_.GetName(); }
    int _read(void *, int) override { return 0; }
    int _write(const void *buffer, int length) override;
    int _SetSize(int) override { return -1; }
    int seek(int offset, int origin) override; // only the position query

  private:
    void Push(bool final);
    struct TState;
    struct TParallel;
    TState *state_;                 // sodium_malloc'd: stream state and chunk buffers (version 1)
    TParallel *parallel_ = nullptr; // version 2
    TMyStream &destination_;
    std::array<uint8_t, kStreamPrefixSize + kMaxBindingBytes> ad_{};
    size_t adLength_ = 0;
    int32_t fill_ = 0;
    int64_t plainTotal_ = 0;
    bool finished_ = false;
};

// Opens a sealed stream at source's position and reads its plaintext. Every
// chunk is authenticated before any of its bytes is handed out; damage of any
// kind (a changed byte, chunks cut off, reordered or repeated, a missing or
// early final chunk, bytes after it, a wrong kind or binding) raises
// "TQbxCrypto.DamagedStream". The end (a read of 0) comes only after the final
// chunk was authenticated and nothing follows it. Read-only.
class TOpenReader : public TMyStream {
  public:
    // Reads and checks the header. expectedKind kAnyKind takes any kind.
    // sealedLength: the stream's exact length, when more bytes follow it in
    // source; -1 when it runs to source's end.
    TOpenReader(const TSecretKey &key, const TBinding &binding, TMyStream &source,
                int32_t expectedKind = kAnyKind, int64_t sealedLength = -1);
    ~TOpenReader() override;
    TOpenReader(const TOpenReader &) = delete;
    TOpenReader &operator=(const TOpenReader &) = delete;

    static constexpr int32_t kAnyKind = INT32_MIN;
    int32_t Kind() const { return kind_; }
    bool AtEnd() const { return done_ && pos_ == avail_; }

    const char *GetName() const override { return source_.GetName(); }
    int _read(void *buffer, int length) override;
    int _write(const void *, int) override { return 0; }
    int _SetSize(int) override { return -1; }
    int seek(int offset, int origin) override; // only the position query

  private:
    void Pull();
    void PullParallel();
    void ReadBatch();
    int ReadSealed(unsigned char *buffer, int length);
    [[noreturn]] void Damaged(const char *problem);
    struct TState;
    struct TParallel;
    TState *state_;
    TParallel *parallel_ = nullptr; // version 2
    TMyStream &source_;
    std::array<uint8_t, kStreamPrefixSize + kMaxBindingBytes> ad_{};
    size_t adLength_ = 0;
    int64_t left_; // sealed bytes not read yet (bounded streams)
    bool bounded_;
    bool failed_ = false;
    int32_t kind_ = 0;
    int32_t pos_ = 0, avail_ = 0;
    int64_t chunk_ = 0;
    int64_t plainTotal_ = 0;
    bool done_ = false;
};

// The sealed stream (kind -1) of the next plainLength bytes of source, made
// as it is read: a chain is written from it directly, with no temporary file
// in between. Its size is known from the start (SealedSize). The plaintext is
// read straight into the batch the workers seal next, while the caller takes
// the sealed batch before; memory stays at two batches. A source that ends
// early gives a shorter stream (whole batches of non-final chunks at most),
// which no reader accepts. The store's checksum of the stream
// (MyTools::ChecksumUpdate from 0) is taken on the workers as they seal.
class TSealingSource : public TMyStream {
  public:
    TSealingSource(const TSecretKey &key, const TBinding &binding, TMyStream &source,
                   int64_t plainLength);
    ~TSealingSource() override;
    TSealingSource(const TSealingSource &) = delete;
    TSealingSource &operator=(const TSealingSource &) = delete;

    // The checksum of the whole stream once all of it was read.
    uint32_t Checksum() const { return given_ == size_ ? sum_ : 0; }

    const char *GetName() const override { return source_.GetName(); }
    int _read(void *buffer, int length) override;
    int _write(const void *, int) override { return 0; }
    int _SetSize(int) override { return -1; }
    int seek(int offset, int origin) override; // the position and the size only

  private:
    void Fill();
    void Next();
    struct TParallel;
    TParallel *parallel_;
    TMyStream &source_;
    int64_t left_; // plaintext bytes still to read from source
    int64_t size_, given_ = 0;
    int32_t pos_ = 0, avail_ = 0; // in the sealed bytes of the batch handed out
    int headerPos_ = 0;
    bool ended_ = false; // nothing more to hand out once the current batch is
    uint32_t sum_ = 0;   // of the header and the batches handed out
};

// Opens a sealed stream that is written into it (a chain read straight from
// the document). A version-2 stream of kind -1 goes to destination batch by
// batch as its chunks are authenticated, one batch opened while the one
// before is written; its last chunk is known only at Finish, so this is only
// for a destination that is dropped unless Finish returns true. Any other
// stream is copied to spill untouched (Spilled() is then true) for the caller
// to open as usual. Damage raises as TOpenReader does. The store's checksum of
// what was written in (MyTools::ChecksumUpdate from 0) is taken on the way,
// on the workers for the chunks.
class TOpenSink : public TMyStream {
  public:
    TOpenSink(const TSecretKey &key, const TBinding &binding, TMyStream &destination,
              TMyStream &spill);
    ~TOpenSink() override;
    TOpenSink(const TOpenSink &) = delete;
    TOpenSink &operator=(const TOpenSink &) = delete;

    // Opens and passes on the rest. With expectedChecksum, the checksum of
    // everything written in is compared first: when it differs, false, and
    // nothing more is passed on (damage found before the end has raised).
    bool Finish(const uint32_t *expectedChecksum = nullptr);
    bool Spilled() const { return mode_ == kSpill; }
    uint32_t Checksum() const { return sum_; } // whole after Finish

    const char *GetName() const override { return destination_.GetName(); }
    int _read(void *, int) override { return 0; }
    int _write(const void *buffer, int length) override;
    int _SetSize(int size) override;           // only to its own size
    int seek(int offset, int origin) override; // the position (= size) only

  private:
    void Open(bool final);
    void Deliver(int which);
    struct TParallel;
    TParallel *parallel_;
    TMyStream &destination_, &spill_;
    enum { kHeader, kDirect, kSpill } mode_ = kHeader;
    int32_t fill_ = 0;
    int64_t received_ = 0;
    uint32_t sum_ = 0;
    bool finished_ = false;
};

// The whole of source (from its position) sealed onto destination.
void SealStream(const TSecretKey &key, int32_t kind, const TBinding &binding, TMyStream &source,
                TMyStream &destination, int version = kStreamVersion);
// The plaintext of the sealed stream at source's position appended to
// destination; returns the stream's kind. Damage raises as TOpenReader does;
// what was written before the damage was found is the caller's to drop.
int32_t OpenStream(const TSecretKey &key, const TBinding &binding, TMyStream &source,
                   TMyStream &destination, int32_t expectedKind = TOpenReader::kAnyKind,
                   int64_t sealedLength = -1);

} // namespace QbxCrypto
