// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "qbx_crypto.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <sodium.h>

#include "my_exception.h"

namespace QbxCrypto {

static_assert(kKeyBytes == crypto_secretstream_xchacha20poly1305_KEYBYTES);
static_assert(kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kWrapNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kWrappedKeyBytes == kKeyBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(kChunkOverhead == crypto_secretstream_xchacha20poly1305_ABYTES);
static_assert(kStreamHeaderSize ==
              kStreamPrefixSize + crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(crypto_pwhash_ALG_ARGON2ID13 == 2);

namespace {

constexpr uint8_t kKeyMagic[3] = {'Q', 'X', 'K'};
constexpr uint8_t kStreamMagic[3] = {'X', 'Q', 'E'};

[[noreturn]] void Raise(const char *id, const char *msg, const char *where,
                        const std::string &params, const char *comments) {
    throw EMyLocaleException(id, msg, where, params.empty() ? nullptr : params.c_str(), comments);
}

[[noreturn]] void RaiseOutOfMemory(const char *where) {
    Raise("TQbxCrypto.OutOfMemory", "Not enough protected memory for a key !", where, "",
          "Close other programs and try again.");
}

void PutU32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void PutU64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t GetU64(const uint8_t *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Reads up to length bytes, going on after short reads; less only at the end.
int ReadFull(TMyStream &source, void *buffer, int length) {
    int got = 0;
    while (got < length) {
        const int n = source._read(static_cast<char *>(buffer) + got, length - got);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

TSecretKey Derive(const TKeyRecord &record, const char *password, size_t length) {
    TSecretKey kek;
    if (crypto_pwhash(kek.Data(), kKeyBytes, password ? password : "", length, record.Salt.data(),
                      record.Kdf.OpsLimit, size_t(record.Kdf.MemLimit),
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        Raise("TQbxCrypto.KeyDerivationErr", "The key could not be derived from the password !",
              "QbxCrypto::Derive()",
              "OpsLimit = " + std::to_string(record.Kdf.OpsLimit) +
                  "\nMemLimit = " + std::to_string(record.Kdf.MemLimit),
              "The key derivation needs more memory than the system gave; close other programs "
              "and try again.");
    }
    return kek;
}

void CheckUsable(const TKeyRecord &record, const char *where) {
    if (record.Version != 1 || record.Algorithm != crypto_pwhash_ALG_ARGON2ID13 ||
        !AcceptableKdfParams(record.Kdf)) {
        Raise("TQbxCrypto.DamagedKeyRecord", "The key record is damaged !", where,
              "Version = " + std::to_string(record.Version) +
                  "\nAlgorithm = " + std::to_string(record.Algorithm) +
                  "\nOpsLimit = " + std::to_string(record.Kdf.OpsLimit) +
                  "\nMemLimit = " + std::to_string(record.Kdf.MemLimit),
              "The record that holds the encrypted key is not readable. Open a backup of the "
              "document.");
    }
}

void RequirePassword(size_t length, const char *where) {
    if (length == 0)
        Raise("TQbxCrypto.EmptyPasswd", "An empty password can not encrypt anything.", where, "",
              nullptr);
}

// Wraps key into record under password with fresh salt and nonce.
void WrapInto(TKeyRecord &record, const TSecretKey &key, const char *password, size_t length,
              const TKdfParams &params) {
    const char *where = "QbxCrypto::WrapKey()";
    RequirePassword(length, where);
    if (!AcceptableKdfParams(params))
        Raise("TQbxCrypto.BadKdfParams", "The key derivation parameters are out of range !", where,
              "OpsLimit = " + std::to_string(params.OpsLimit) +
                  "\nMemLimit = " + std::to_string(params.MemLimit),
              nullptr);
    record.Version = 1;
    record.Algorithm = crypto_pwhash_ALG_ARGON2ID13;
    record.Kdf = params;
    randombytes_buf(record.Salt.data(), record.Salt.size());
    randombytes_buf(record.Nonce.data(), record.Nonce.size());
    const TSecretKey kek = Derive(record, password, length);
    const auto bytes = record.Serialize();
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(record.Wrapped.data(), &written, key.Data(),
                                               kKeyBytes, bytes.data(), kKeyRecordBoundBytes,
                                               nullptr, record.Nonce.data(), kek.Data());
}

// A buffer for plaintext in sodium memory, wiped when freed.
class TWipedBuffer {
  public:
    explicit TWipedBuffer(size_t size, const char *where)
        : p_(static_cast<unsigned char *>(sodium_malloc(size))) {
        if (!p_) RaiseOutOfMemory(where);
    }
    ~TWipedBuffer() { sodium_free(p_); }
    TWipedBuffer(const TWipedBuffer &) = delete;
    TWipedBuffer &operator=(const TWipedBuffer &) = delete;
    unsigned char *Get() { return p_; }

  private:
    unsigned char *p_;
};

TBinding MakeBinding(char what, const TKeyRecord &record) {
    TBinding b;
    b.Bytes[0] = uint8_t(what);
    std::memcpy(&b.Bytes[1], record.KeyId.data(), kKeyIdBytes);
    b.Length = 1 + kKeyIdBytes;
    return b;
}

// The stream's associated data: its clear prefix, then the binding.
size_t MakeAd(uint8_t *ad, const uint8_t *prefix, const TBinding &binding) {
    if (binding.Length > kMaxBindingBytes) MyInternalFailure("binding too long");
    std::memcpy(ad, prefix, kStreamPrefixSize);
    std::memcpy(ad + kStreamPrefixSize, binding.Bytes.data(), binding.Length);
    return kStreamPrefixSize + binding.Length;
}

} // namespace

bool AcceptableKdfParams(const TKdfParams &p) {
    return p.OpsLimit >= kMinOpsLimit && p.OpsLimit <= kMaxOpsLimit && p.MemLimit >= kMinMemLimit &&
           p.MemLimit <= kMaxMemLimit && p.MemLimit % 1024 == 0;
}

void Init() {
    if (sodium_init() < 0)
        Raise("TQbxCrypto.InitErr", "The encryption library could not be started !",
              "QbxCrypto::Init()", "", nullptr);
}

// --- keys ----------------------------------------------------------------

TSecretKey::TSecretKey() {
    Init();
    p_ = static_cast<unsigned char *>(sodium_malloc(kKeyBytes));
    if (!p_) RaiseOutOfMemory("TSecretKey::TSecretKey()");
    sodium_memzero(p_, kKeyBytes);
}

TSecretKey::~TSecretKey() {
    if (p_) sodium_free(p_); // wipes before it frees
}

TSecretKey &TSecretKey::operator=(TSecretKey &&other) noexcept {
    if (this != &other) {
        if (p_) sodium_free(p_);
        p_ = other.p_;
        other.p_ = nullptr;
    }
    return *this;
}

TSecretKey TSecretKey::Random() {
    TSecretKey k;
    randombytes_buf(k.p_, kKeyBytes);
    return k;
}

bool TSecretKey::Equals(const TSecretKey &other) const {
    return p_ && other.p_ && sodium_memcmp(p_, other.p_, kKeyBytes) == 0;
}

// --- key record ----------------------------------------------------------

std::array<uint8_t, kKeyRecordSize> TKeyRecord::Serialize() const {
    std::array<uint8_t, kKeyRecordSize> out{};
    std::memcpy(&out[0], kKeyMagic, 3);
    out[3] = Version;
    out[4] = Algorithm;
    PutU64(&out[8], Kdf.OpsLimit);
    PutU64(&out[16], Kdf.MemLimit);
    std::memcpy(&out[24], Salt.data(), kSaltBytes);
    std::memcpy(&out[40], KeyId.data(), kKeyIdBytes);
    std::memcpy(&out[56], Nonce.data(), kWrapNonceBytes);
    std::memcpy(&out[80], Wrapped.data(), kWrappedKeyBytes);
    return out;
}

TKeyRecord TKeyRecord::Parse(const uint8_t *bytes, size_t length) {
    const char *where = "TKeyRecord::Parse()";
    auto damaged = [where](const char *problem) {
        Raise("TQbxCrypto.DamagedKeyRecord", "The key record is damaged !", where,
              std::string("Problem = ") + problem,
              "The record that holds the encrypted key is not readable. Open a backup of the "
              "document.");
    };
    if (!bytes || length < kKeyRecordSize) damaged("the record is cut short");
    if (std::memcmp(bytes, kKeyMagic, 3) != 0) damaged("wrong magic");
    if (bytes[5] | bytes[6] | bytes[7]) damaged("reserved bytes are not zero");
    TKeyRecord r;
    r.Version = bytes[3];
    r.Algorithm = bytes[4];
    r.Kdf.OpsLimit = GetU64(&bytes[8]);
    r.Kdf.MemLimit = GetU64(&bytes[16]);
    std::memcpy(r.Salt.data(), &bytes[24], kSaltBytes);
    std::memcpy(r.KeyId.data(), &bytes[40], kKeyIdBytes);
    std::memcpy(r.Nonce.data(), &bytes[56], kWrapNonceBytes);
    std::memcpy(r.Wrapped.data(), &bytes[80], kWrappedKeyBytes);
    CheckUsable(r, where);
    return r;
}

TKeyRecord CreateKeyRecord(const char *password, size_t length, const TKdfParams &params,
                           TSecretKey &contentKey) {
    RequirePassword(length, "QbxCrypto::CreateKeyRecord()");
    TSecretKey key = TSecretKey::Random();
    TKeyRecord record;
    randombytes_buf(record.KeyId.data(), record.KeyId.size());
    WrapInto(record, key, password, length, params);
    contentKey = std::move(key);
    return record;
}

TSecretKey UnwrapKey(const TKeyRecord &record, const char *password, size_t length) {
    const char *where = "QbxCrypto::UnwrapKey()";
    CheckUsable(record, where);
    const TSecretKey kek = Derive(record, password, length);
    const auto bytes = record.Serialize();
    TSecretKey key;
    unsigned long long got = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            key.Data(), &got, nullptr, record.Wrapped.data(), kWrappedKeyBytes, bytes.data(),
            kKeyRecordBoundBytes, record.Nonce.data(), kek.Data()) != 0 ||
        got != kKeyBytes) {
        Raise("TQbxCrypto.IncorrectPasswd", "Incorrect password, or the key record is damaged !",
              where, "", "The password is case sensitive, please check the 'CapsLock' key status.");
    }
    return key;
}

TKeyRecord RewrapKey(const TKeyRecord &record, const char *oldPassword, size_t oldLength,
                     const char *newPassword, size_t newLength, const TKdfParams &params) {
    RequirePassword(newLength, "QbxCrypto::RewrapKey()");
    const TSecretKey key = UnwrapKey(record, oldPassword, oldLength);
    TKeyRecord out = record; // keeps the key id: sealed streams stay bound to it
    WrapInto(out, key, newPassword, newLength, params);
    return out;
}

TKeyRecord WrapKey(const TKeyRecord &record, const TSecretKey &key, const char *password,
                   size_t length, const TKdfParams &params) {
    TKeyRecord out = record;
    WrapInto(out, key, password, length, params);
    return out;
}

TBinding ContentBinding(const TKeyRecord &record, int32_t streamId, int32_t unpackedSize) {
    TBinding b = MakeBinding('C', record);
    PutU32(&b.Bytes[b.Length], uint32_t(streamId));
    PutU32(&b.Bytes[b.Length + 4], uint32_t(unpackedSize));
    b.Length += 8;
    return b;
}

TBinding IndexBinding(const TKeyRecord &record) {
    return MakeBinding('I', record);
}

TBinding BranchBinding(const TKeyRecord &record) {
    return MakeBinding('F', record);
}

int64_t SealedSize(int64_t plainLength) {
    const int64_t chunks = plainLength <= 0 ? 1 : (plainLength + kChunkSize - 1) / kChunkSize;
    return kStreamHeaderSize + std::max<int64_t>(plainLength, 0) + chunks * kChunkOverhead;
}

// --- sealing -------------------------------------------------------------

struct TSealWriter::TState {
    crypto_secretstream_xchacha20poly1305_state stream;
    unsigned char plain[kChunkSize];
    unsigned char sealed[kChunkSize + kChunkOverhead];
};

TSealWriter::TSealWriter(const TSecretKey &key, int32_t kind, const TBinding &binding,
                         TMyStream &destination)
    : state_(nullptr), destination_(destination) {
    Init();
    state_ = static_cast<TState *>(sodium_malloc(sizeof(TState)));
    if (!state_) RaiseOutOfMemory("TSealWriter::TSealWriter()");
    uint8_t header[kStreamHeaderSize];
    std::memcpy(header, kStreamMagic, 3);
    header[3] = 1;
    PutU32(&header[4], uint32_t(kind));
    PutU32(&header[8], uint32_t(kChunkSize));
    crypto_secretstream_xchacha20poly1305_init_push(&state_->stream, &header[kStreamPrefixSize],
                                                    key.Data());
    adLength_ = MakeAd(ad_.data(), header, binding);
    try {
        destination_.write(header, kStreamHeaderSize);
    } catch (...) {
        sodium_free(state_);
        throw;
    }
}

TSealWriter::~TSealWriter() {
    sodium_free(state_);
}

void TSealWriter::Push(bool final) {
    unsigned long long length = 0;
    crypto_secretstream_xchacha20poly1305_push(
        &state_->stream, state_->sealed, &length, state_->plain, size_t(fill_), ad_.data(),
        adLength_,
        final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
              : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    fill_ = 0;
    destination_.write(state_->sealed, int(length));
}

int TSealWriter::_write(const void *buffer, int length) {
    if (finished_ || length < 0) return 0;
    const unsigned char *p = static_cast<const unsigned char *>(buffer);
    for (int left = length; left > 0;) {
        // A full chunk goes out only when more follows, so that the last
        // chunk, full or not, is the one Finish tags final.
        if (fill_ == kChunkSize) Push(false);
        const int n = std::min(left, kChunkSize - fill_);
        std::memcpy(state_->plain + fill_, p, size_t(n));
        fill_ += n;
        p += n;
        left -= n;
    }
    plainTotal_ += length;
    return length;
}

void TSealWriter::Finish() {
    if (finished_) return;
    Push(true);
    finished_ = true;
}

int TSealWriter::seek(int offset, int origin) {
    const int at = int(std::min<int64_t>(plainTotal_, INT32_MAX));
    if (origin == 0) return offset == at ? at : -1;
    return offset == 0 ? at : -1;
}

struct TOpenReader::TState {
    crypto_secretstream_xchacha20poly1305_state stream;
    unsigned char plain[kChunkSize];
    unsigned char sealed[kChunkSize + kChunkOverhead];
};

TOpenReader::TOpenReader(const TSecretKey &key, const TBinding &binding, TMyStream &source,
                         int32_t expectedKind, int64_t sealedLength)
    : state_(nullptr), source_(source), left_(sealedLength < 0 ? INT64_MAX : sealedLength),
      bounded_(sealedLength >= 0) {
    Init();
    state_ = static_cast<TState *>(sodium_malloc(sizeof(TState)));
    if (!state_) RaiseOutOfMemory("TOpenReader::TOpenReader()");
    try {
        uint8_t header[kStreamHeaderSize];
        if (ReadSealed(header, kStreamHeaderSize) != kStreamHeaderSize)
            Damaged("the stream header is cut short");
        if (std::memcmp(header, kStreamMagic, 3) != 0) Damaged("wrong magic");
        if (header[3] != 1) Damaged("unknown stream version");
        if (GetU32(&header[8]) != uint32_t(kChunkSize)) Damaged("wrong chunk size");
        kind_ = int32_t(GetU32(&header[4]));
        if (expectedKind != kAnyKind && kind_ != expectedKind) Damaged("wrong kind of stream");
        if (crypto_secretstream_xchacha20poly1305_init_pull(
                &state_->stream, &header[kStreamPrefixSize], key.Data()) != 0)
            Damaged("the stream header is not valid");
        adLength_ = MakeAd(ad_.data(), header, binding);
    } catch (...) {
        sodium_free(state_);
        throw;
    }
}

TOpenReader::~TOpenReader() {
    sodium_free(state_);
}

int TOpenReader::ReadSealed(unsigned char *buffer, int length) {
    const int want = int(std::min<int64_t>(length, left_));
    const int got = want > 0 ? ReadFull(source_, buffer, want) : 0;
    left_ -= got;
    return got;
}

void TOpenReader::Damaged(const char *problem) {
    failed_ = true;
    done_ = true;
    pos_ = avail_ = 0;
    Raise("TQbxCrypto.DamagedStream", "The encrypted content is damaged !", "TOpenReader::_read()",
          std::string("Problem = ") + problem + "\nChunk = " + std::to_string(chunk_) +
              "\nStreamName = " + source_.GetName(),
          "The encrypted bytes were changed, cut off or reordered. Nothing of the damaged part "
          "was passed on; open a backup of the document.");
}

void TOpenReader::Pull() {
    const int got = ReadSealed(state_->sealed, kChunkSize + kChunkOverhead);
    if (got == 0) Damaged("the final chunk is missing");
    if (got < kChunkOverhead) Damaged("a chunk is cut short");
    unsigned long long length = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&state_->stream, state_->plain, &length, &tag,
                                                   state_->sealed, size_t(got), ad_.data(),
                                                   adLength_) != 0)
        Damaged("a chunk fails its authentication");
    if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
        if (bounded_) {
            if (left_ != 0) Damaged("bytes follow the final chunk");
        } else {
            unsigned char extra;
            if (ReadFull(source_, &extra, 1) != 0) Damaged("bytes follow the final chunk");
        }
        done_ = true;
    } else if (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE ||
               length != uint64_t(kChunkSize)) {
        Damaged("a chunk has the wrong tag or length");
    }
    ++chunk_;
    pos_ = 0;
    avail_ = int32_t(length);
}

int TOpenReader::_read(void *buffer, int length) {
    if (failed_) Damaged("read after damage");
    if (length <= 0) return 0;
    unsigned char *out = static_cast<unsigned char *>(buffer);
    int given = 0;
    while (given < length) {
        if (pos_ == avail_) {
            if (done_) break;
            Pull();
            continue;
        }
        const int n = std::min(length - given, avail_ - pos_);
        std::memcpy(out + given, state_->plain + pos_, size_t(n));
        pos_ += n;
        given += n;
    }
    plainTotal_ += given;
    return given;
}

int TOpenReader::seek(int offset, int origin) {
    const int at = int(std::min<int64_t>(plainTotal_, INT32_MAX));
    if (origin == 0) return offset == at ? at : -1;
    if (origin == 1) return offset == 0 ? at : -1;
    return -1; // the plaintext's length is known only at its end
}

void SealStream(const TSecretKey &key, int32_t kind, const TBinding &binding, TMyStream &source,
                TMyStream &destination) {
    TSealWriter writer(key, kind, binding, destination);
    TWipedBuffer buffer(kChunkSize, "QbxCrypto::SealStream()");
    for (;;) {
        const int n = source._read(buffer.Get(), kChunkSize);
        if (n <= 0) break;
        writer.write(buffer.Get(), n);
    }
    writer.Finish();
}

int32_t OpenStream(const TSecretKey &key, const TBinding &binding, TMyStream &source,
                   TMyStream &destination, int32_t expectedKind, int64_t sealedLength) {
    TOpenReader reader(key, binding, source, expectedKind, sealedLength);
    TWipedBuffer buffer(kChunkSize, "QbxCrypto::OpenStream()");
    for (;;) {
        const int n = reader._read(buffer.Get(), kChunkSize);
        if (n <= 0) break;
        destination.write(buffer.Get(), n);
    }
    return reader.Kind();
}

} // namespace QbxCrypto
