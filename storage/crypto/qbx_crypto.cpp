// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "qbx_crypto.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sodium.h>
#include <zlib.h>

#include "my_exception.h"
#include "my_tools.h"

namespace QbxCrypto {

// These asserts tie the sizes written into documents to the ones libsodium is built with. If one
// of them differed, the build would stop instead of writing records and streams whose offsets no
// longer fit.
static_assert(kKeyBytes == crypto_secretstream_xchacha20poly1305_KEYBYTES);
static_assert(kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kWrapNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kWrappedKeyBytes == kKeyBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(kChunkOverhead == crypto_secretstream_xchacha20poly1305_ABYTES);
static_assert(kStreamHeaderSize ==
              kStreamPrefixSize + crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(crypto_pwhash_ALG_ARGON2ID13 == 2);
static_assert(kChunkOverheadV2 == crypto_aead_xchacha20poly1305_ietf_ABYTES);
// A version-2 nonce is 16 random bytes from the stream header followed by the 8-byte chunk index,
// so the two have to fill the cipher's nonce exactly.
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == 16 + 8);

namespace {

constexpr uint8_t kKeyMagic[3] = {'Q', 'X', 'K'};
constexpr uint8_t kStreamMagic[3] = {'X', 'Q', 'E'};

// Throws on every call, which is why the checks built on it need no else branch and no return
// value. Empty params are handed on as null.
[[noreturn]] void Raise(const char *id, const char *msg, const char *where,
                        const std::string &params, const char *comments) {
    throw EMyLocaleException(id, msg, where, params.empty() ? nullptr : params.c_str(), comments);
}

[[noreturn]] void RaiseOutOfMemory(const char *where) {
    Raise("TQbxCrypto.OutOfMemory", "Not enough protected memory for a key !", where, "",
          "Close other programs and try again.");
}

// Little-endian whatever the machine's own byte order, since these bytes are stored. For example,
// 65536 is written as 00 00 01 00.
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
    // Starts at the highest byte and shifts downwards, the reverse of PutU64.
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
        // An end and a read error look alike here: both stop the loop, and the caller sees only a
        // count below length.
        if (n <= 0) break;
        got += n;
    }
    return got;
}

// Turns the password into the key that wraps the content key. The limits in the record decide how
// much time and memory this takes, so callers check them first; a record read from a document
// could otherwise ask for any amount. A null password is passed as an empty string and needs a
// length of 0.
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

// Run both when a record is parsed and before a key is unwrapped, because a record can also reach
// UnwrapKey without having gone through Parse.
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

// Applied wherever a key gets wrapped. Unwrapping doesn't use it: an empty password simply fails
// to open the record there.
void RequirePassword(size_t length, const char *where) {
    if (length == 0)
        Raise("TQbxCrypto.EmptyPasswd", "An empty password can not encrypt anything.", where, "",
              nullptr);
}

// Wraps key into record under password with fresh salt and nonce.
void WrapInto(TKeyRecord &record, const TSecretKey &key, const char *password, size_t length,
              const TKdfParams &params) {
    // The caller has to set the KeyId beforehand. It is kept as it stands and becomes part of what
    // the wrapping authenticates.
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
    // A new salt gives a new wrapping key even for an unchanged password, and the new nonce keeps
    // two wrappings apart. Both must be drawn before Derive and Serialize, which read them.
    randombytes_buf(record.Salt.data(), record.Salt.size());
    randombytes_buf(record.Nonce.data(), record.Nonce.size());
    const TSecretKey kek = Derive(record, password, length);
    // Serialized before the encryption, so Wrapped still holds its earlier bytes here. UnwrapKey
    // can rebuild the same associated data only because the bound part ends before Wrapped, which
    // starts at offset 80.
    const auto bytes = record.Serialize();
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(record.Wrapped.data(), &written, key.Data(),
                                               kKeyBytes, bytes.data(), kKeyRecordBoundBytes,
                                               nullptr, record.Nonce.data(), kek.Data());
}

// A buffer for plaintext in sodium memory, wiped when freed.
class TWipedBuffer {
  public:
    // Never holds null: a failed allocation raises, so Get needs no check.
    explicit TWipedBuffer(size_t size, const char *where)
        : p_(static_cast<unsigned char *>(sodium_malloc(size))) {
        if (!p_) RaiseOutOfMemory(where);
    }
    ~TWipedBuffer() { sodium_free(p_); }
    // A copy would free the same memory twice.
    TWipedBuffer(const TWipedBuffer &) = delete;
    TWipedBuffer &operator=(const TWipedBuffer &) = delete;
    unsigned char *Get() { return p_; }

  private:
    unsigned char *p_;
};

// The first byte tells the roles of streams apart and the key id ties them to one record. Both end
// up in the associated data, so a stream moved to another role or another document fails its
// authentication. The password plays no part, which lets it change without sealing the streams
// anew.
TBinding MakeBinding(char what, const TKeyRecord &record) {
    TBinding b;
    b.Bytes[0] = uint8_t(what);
    std::memcpy(&b.Bytes[1], record.KeyId.data(), kKeyIdBytes);
    b.Length = 1 + kKeyIdBytes;
    return b;
}

// The stream's associated data: its clear prefix, then the binding.
size_t MakeAd(uint8_t *ad, const uint8_t *prefix, const TBinding &binding) {
    // ad has room for the prefix and the longest binding, so the length is checked before anything
    // is copied.
    if (binding.Length > kMaxBindingBytes) MyInternalFailure("binding too long");
    std::memcpy(ad, prefix, kStreamPrefixSize);
    std::memcpy(ad + kStreamPrefixSize, binding.Bytes.data(), binding.Length);
    return kStreamPrefixSize + binding.Length;
}

// --- version 2: independent chunks, sealed and opened by worker threads ---

constexpr int kBatchChunks = 32; // chunks handed to the workers at once (2 MiB)
// With chunks of 65536 bytes and a 16-byte MAC this is 65552. Sealed chunk 3 of a batch therefore
// starts at 196656, while its plaintext starts at 196608.
constexpr int32_t kSealedChunkV2 = kChunkSize + kChunkOverheadV2;
// The 9 extra bytes are the chunk index (8) and the final flag (1) that TChunkCipher::Ad appends.
constexpr size_t kMaxAdV2 = kStreamHeaderSizeV2 + kMaxBindingBytes + 9;
// Reads and writes of large contents go in the pieces the store copies in.
constexpr int kIoPiece = 256 * 1024;

// Runs job(0..count-1) on a few threads started with the first batch that has
// more than one chunk; Start returns at once, Wait until every job ran.
class TWorkers {
  public:
    ~TWorkers() {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Jobs hold references to batches of the owning stream, so running ones must end
            // before the threads are stopped and those batches go.
            done_.wait(lock, [this] { return pending_ == 0; });
            // Set under the mutex: a thread that has just tested its condition and is about to
            // sleep would otherwise miss the wake-up, and join would wait forever.
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    void Start(size_t count, std::function<void(size_t)> job) {
        // There is one slot for a job, and a running worker reads job_ without the lock. It may be
        // replaced only once pending_ is back at 0.
        Wait();
        if (count <= 1) { // one chunk: no thread is worth its start
            // Runs on the caller's thread and is complete when Start returns. The counters stay
            // untouched, so a following Wait returns at once.
            for (size_t i = 0; i < count; ++i)
                job(i);
            return;
        }
        // The threads are started once and then sleep between batches until the destructor joins
        // them.
        if (threads_.empty()) {
            for (int i = 0; i < SealThreads(); ++i)
                threads_.emplace_back([this] { Loop(); });
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // All four fields change under one lock, because next_ < count_ is the condition the
            // workers wake on: none may see the new count with the old job.
            job_ = std::move(job);
            count_ = count;
            next_ = 0;
            pending_ = count;
        }
        // One wake-up starts the chain; each thread that takes an index wakes another while
        // indices remain.
        work_.notify_one();
    }
    // Besides waiting, this makes what the jobs wrote (ok, sum, sealed or opened bytes) visible to
    // the caller, since each worker takes the same mutex after its job. Results of a batch may be
    // read only after it.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
    }

  private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // A thread coming back from a job takes the next index without sleeping when one is
            // left; one woken for nothing goes back to sleep.
            work_.wait(lock, [this] { return stop_ || next_ < count_; });
            if (stop_) return;
            const size_t i = next_++;
            const bool more = next_ < count_;
            lock.unlock();
            // Each thread that takes a job wakes the next one: the caller
            // wakes only the first, for the wake-ups cost it most of its
            // time next to the copying here.
            if (more) work_.notify_one();
            job_(i); // jobs do not throw: they record their outcome
            lock.lock();
            // pending_ counts jobs not finished, next_ only those handed out. Wait must go by
            // pending_, or it would return while the last chunks are still being worked on.
            if (--pending_ == 0) done_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::function<void(size_t)> job_;
    size_t count_ = 0, next_ = 0, pending_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Bytes that are not cleared when allocated: a stream of one small note
// touches only the pages it uses of its batches.
class TRawBytes {
  public:
    // Plain new[] leaves the bytes undefined, where a vector would write zeros to all of them.
    // Readers must stay within what a batch's count and lengths cover.
    explicit TRawBytes(size_t size) : p_(new unsigned char[size]) {}
    unsigned char *data() { return p_.get(); }
    const unsigned char *data() const { return p_.get(); }
    unsigned char &operator[](size_t i) { return p_[i]; }
    const unsigned char &operator[](size_t i) const { return p_[i]; }

  private:
    std::unique_ptr<unsigned char[]> p_;
};

// Plaintext of a batch and its sealed form. The plaintext is wiped when freed,
// as far as any was put there: every place that puts plaintext in raises
// plainUsed first (Holds).
struct TBatchV2 {
    static constexpr size_t kPlainBytes = size_t(kBatchChunks) * kChunkSize;
    TBatchV2() : plain(kPlainBytes), sealed(size_t(kBatchChunks) * kSealedChunkV2) {}
    // Only the plaintext is wiped; the sealed half holds nothing but encrypted bytes.
    ~TBatchV2() { sodium_memzero(plain.data(), std::min(plainUsed, kPlainBytes)); }
    // Only ever raises the mark, since batches are reused. After a full batch of 2 MiB and a later
    // one of 10 bytes, the first batch's remains are still there and the whole 2 MiB has to be
    // wiped.
    void Holds(size_t bytes) { plainUsed = std::max(plainUsed, bytes); }
    TRawBytes plain, sealed;
    size_t plainUsed = 0;
    // The length only says how much of a slot is used; chunk j sits at a fixed multiple of the
    // slot size in both buffers. A length of 0 is valid and seals to the MAC alone.
    int32_t length[kBatchChunks] = {}; // plaintext bytes of each chunk
    // Each worker writes its own element, so no lock is needed; the owner reads them after Wait.
    bool ok[kBatchChunks] = {};
    uint32_t sum[kBatchChunks] = {}; // the store's checksum of each sealed chunk, from 1
    int count = 0;
    uint64_t first = 0;     // index of its first chunk in the stream
    bool final = false;     // its last chunk is the stream's last
    // TOpenSink uses the same flag for a batch whose plaintext has not been passed on yet.
    bool unwritten = false; // sealed, not yet written out (writer)
};

// The copy of a key, the header and the binding a version-2 stream needs.
struct TChunkCipher {
    TSecretKey key;
    uint8_t header[kStreamHeaderSizeV2] = {};
    TBinding binding;

    // Under one key a nonce must never repeat. The random half separates streams and the index
    // separates chunks, as each stream only counts upwards. Chunk 33 gets the 16 header bytes,
    // then 21 00 00 00 00 00 00 00.
    void Nonce(uint64_t index, uint8_t *nonce) const {
        std::memcpy(nonce, &header[kStreamPrefixSize], 16);
        PutU64(nonce + 16, index);
    }
    // Authenticates the whole clear header, the binding, the chunk's place and whether it ends the
    // stream. A chunk that was moved fails on its index. If the last chunk is cut off, the one
    // before it is opened as final although it was sealed with flag 0, and fails too.
    size_t Ad(uint64_t index, bool final, uint8_t *ad) const {
        std::memcpy(ad, header, kStreamHeaderSizeV2);
        std::memcpy(ad + kStreamHeaderSizeV2, binding.Bytes.data(), binding.Length);
        size_t n = kStreamHeaderSizeV2 + binding.Length;
        PutU64(ad + n, index);
        ad[n + 8] = final ? 1 : 0;
        return n + 9;
    }
    void Seal(TBatchV2 &b, size_t j) const {
        const uint64_t index = b.first + j;
        // Only the last chunk of the last batch carries the flag; the batch's own flag is not
        // enough, as it covers up to 32 chunks.
        const bool final = b.final && int(j) + 1 == b.count;
        uint8_t nonce[24], ad[kMaxAdV2];
        Nonce(index, nonce);
        const size_t adLength = Ad(index, final, ad);
        unsigned long long written = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            &b.sealed[j * size_t(kSealedChunkV2)], &written, &b.plain[j * size_t(kChunkSize)],
            size_t(b.length[j]), ad, adLength, nullptr, nonce, key.Data());
    }
    // Runs on a worker, so it throws nothing and leaves its outcome in ok[j]; the owner turns a
    // false into an error after Wait. The caller must have set first, final and the chunk lengths
    // beforehand.
    void Open(TBatchV2 &b, size_t j) const {
        const uint64_t index = b.first + j;
        const bool final = b.final && int(j) + 1 == b.count;
        uint8_t nonce[24], ad[kMaxAdV2];
        Nonce(index, nonce);
        const size_t adLength = Ad(index, final, ad);
        unsigned long long got = 0;
        b.ok[j] = crypto_aead_xchacha20poly1305_ietf_decrypt(
                      &b.plain[j * size_t(kChunkSize)], &got, nullptr,
                      &b.sealed[j * size_t(kSealedChunkV2)], size_t(b.length[j]) + kChunkOverheadV2,
                      ad, adLength, nonce, key.Data()) == 0 &&
                  got == uint64_t(b.length[j]);
    }
};

// The store's checksum of sealed chunk j, taken on a worker: from 1, so that
// the pieces combine into the running value (zlib's rule for Adler-32).
void SumChunk(TBatchV2 &b, size_t j) {
    b.sum[j] = MyTools::ChecksumUpdate(1, &b.sealed[j * size_t(kSealedChunkV2)],
                                       size_t(b.length[j]) + kChunkOverheadV2);
}

// value continued over the sealed chunks of b, from their checksums.
uint32_t AppendSums(uint32_t value, const TBatchV2 &b) {
    for (int j = 0; j < b.count; ++j)
        value = uint32_t(adler32_combine(value, b.sum[j], z_off_t(b.length[j]) + kChunkOverheadV2));
    return value;
}

} // namespace

// Worked out once per process. hardware_concurrency may give 0 when the number is unknown, which
// the clamp turns into 1; 64 becomes 8.
int SealThreads() {
    // Sealing runs at about 1.7 GB/s a thread here; eight keep up with a
    // page-cache copy without taking a shared machine's every core.
    static const int n = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return n;
}

// Guards both new parameters and ones read from a record. The memory limit is in bytes while
// Argon2 counts KiB, so a value that is no multiple of 1024 would not be used as written.
bool AcceptableKdfParams(const TKdfParams &p) {
    return p.OpsLimit >= kMinOpsLimit && p.OpsLimit <= kMaxOpsLimit && p.MemLimit >= kMinMemLimit &&
           p.MemLimit <= kMaxMemLimit && p.MemLimit % 1024 == 0;
}

void Init() {
    // sodium_init returns 1 when the library is already running, so only a negative value is a
    // failure and every constructor can call this.
    if (sodium_init() < 0)
        Raise("TQbxCrypto.InitErr", "The encryption library could not be started !",
              "QbxCrypto::Init()", "", nullptr);
}

// --- keys ----------------------------------------------------------------

TSecretKey::TSecretKey() {
    // Must come before the allocation, since libsodium has to be initialised before its protected
    // memory is used.
    Init();
    p_ = static_cast<unsigned char *>(sodium_malloc(kKeyBytes));
    if (!p_) RaiseOutOfMemory("TSecretKey::TSecretKey()");
    sodium_memzero(p_, kKeyBytes);
}

TSecretKey::~TSecretKey() {
    // Null after the key was moved away.
    if (p_) sodium_free(p_); // wipes before it frees
}

TSecretKey &TSecretKey::operator=(TSecretKey &&other) noexcept {
    // Without this test a self-assignment would free the very key it is about to take.
    if (this != &other) {
        if (p_) sodium_free(p_);
        p_ = other.p_;
        // Ownership moves with the pointer. The emptied key can still be destroyed or assigned to,
        // but has no bytes to use.
        other.p_ = nullptr;
    }
    return *this;
}

TSecretKey TSecretKey::Random() {
    TSecretKey k;
    randombytes_buf(k.p_, kKeyBytes);
    return k;
}

// Compares in constant time, so the duration does not tell how many bytes agree. A key that was
// moved away equals nothing, not even another such key.
bool TSecretKey::Equals(const TSecretKey &other) const {
    return p_ && other.p_ && sodium_memcmp(p_, other.p_, kKeyBytes) == 0;
}

// --- key record ----------------------------------------------------------

std::array<uint8_t, kKeyRecordSize> TKeyRecord::Serialize() const {
    // Starts out as zeros, which keeps the reserved bytes 5 to 7 at the value Parse insists on.
    std::array<uint8_t, kKeyRecordSize> out{};
    std::memcpy(&out[0], kKeyMagic, 3);
    out[3] = Version;
    out[4] = Algorithm;
    PutU64(&out[8], Kdf.OpsLimit);
    PutU64(&out[16], Kdf.MemLimit);
    // The fields follow without gaps: salt at 24 to 39, key id at 40 to 55, nonce at 56 to 79,
    // wrapped key at 80 to 127. Parse reads the same offsets, so a change has to be made in both.
    std::memcpy(&out[24], Salt.data(), kSaltBytes);
    std::memcpy(&out[40], KeyId.data(), kKeyIdBytes);
    std::memcpy(&out[56], Nonce.data(), kWrapNonceBytes);
    std::memcpy(&out[80], Wrapped.data(), kWrappedKeyBytes);
    return out;
}

TKeyRecord TKeyRecord::Parse(const uint8_t *bytes, size_t length) {
    const char *where = "TKeyRecord::Parse()";
    // Throws through Raise, so each line after a check may rely on that check having passed.
    auto damaged = [where](const char *problem) {
        Raise("TQbxCrypto.DamagedKeyRecord", "The key record is damaged !", where,
              std::string("Problem = ") + problem,
              "The record that holds the encrypted key is not readable. Open a backup of the "
              "document.");
    };
    // Comes before any byte is read. A longer input is accepted and the bytes beyond the record
    // are ignored.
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
    // Rejects unknown versions and out-of-range limits already on reading, before a password is
    // tried.
    CheckUsable(r, where);
    return r;
}

TKeyRecord CreateKeyRecord(const char *password, size_t length, const TKdfParams &params,
                           TSecretKey &contentKey) {
    RequirePassword(length, "QbxCrypto::CreateKeyRecord()");
    // The content key is random and not derived from the password; the password only protects its
    // wrapped form. That is what allows a new password without encrypting the contents again.
    TSecretKey key = TSecretKey::Random();
    TKeyRecord record;
    randombytes_buf(record.KeyId.data(), record.KeyId.size());
    WrapInto(record, key, password, length, params);
    // Handed over last: if the wrapping raises, the caller's key is unchanged.
    contentKey = std::move(key);
    return record;
}

TSecretKey UnwrapKey(const TKeyRecord &record, const char *password, size_t length) {
    const char *where = "QbxCrypto::UnwrapKey()";
    CheckUsable(record, where);
    const TSecretKey kek = Derive(record, password, length);
    // Rebuilds the associated data WrapInto used. A change to the salt or the limits fails in any
    // case, since they also feed the derivation.
    const auto bytes = record.Serialize();
    TSecretKey key;
    unsigned long long got = 0;
    // A wrong password and an altered record fail the same MAC and cannot be told apart, so the
    // message names both.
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
    // Refused before the old password is tried, which saves a costly derivation that could lead to
    // nothing.
    RequirePassword(newLength, "QbxCrypto::RewrapKey()");
    const TSecretKey key = UnwrapKey(record, oldPassword, oldLength);
    TKeyRecord out = record; // keeps the key id: sealed streams stay bound to it
    WrapInto(out, key, newPassword, newLength, params);
    return out;
}

// For a caller that already holds the key and so needs no old password. Only the KeyId of the
// record survives the wrapping. The key has to be the one belonging to that record, since nothing
// here compares it with the key wrapped before.
TKeyRecord WrapKey(const TKeyRecord &record, const TSecretKey &key, const char *password,
                   size_t length, const TKdfParams &params) {
    TKeyRecord out = record;
    WrapInto(out, key, password, length, params);
    return out;
}

TBinding ContentBinding(const TKeyRecord &record, int32_t streamId, int32_t unpackedSize) {
    TBinding b = MakeBinding('C', record);
    // Adding the stream's id and unpacked size ties the sealed bytes to one entry: swapping two
    // contents of the same document, or altering the recorded size, makes their authentication
    // fail.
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

// Must agree with what the writers produce, since TSealingSource announces this size in advance.
// An empty or negative length still counts one chunk. For 65537 bytes in version 2 there are two
// chunks: the header, 65537 bytes and 2 * 16 bytes of MAC.
int64_t SealedSize(int64_t plainLength, int version) {
    const int64_t chunks = plainLength <= 0 ? 1 : (plainLength + kChunkSize - 1) / kChunkSize;
    if (version == 1)
        return kStreamHeaderSize + std::max<int64_t>(plainLength, 0) + chunks * kChunkOverhead;
    return kStreamHeaderSizeV2 + std::max<int64_t>(plainLength, 0) + chunks * kChunkOverheadV2;
}

// --- sealing -------------------------------------------------------------

struct TSealWriter::TState {
    // The struct is cast from sodium_malloc memory and freed with sodium_free, so no constructor
    // or destructor runs: members have to be plain data.
    crypto_secretstream_xchacha20poly1305_state stream;
    unsigned char plain[kChunkSize];
    unsigned char sealed[kChunkSize + kChunkOverhead];
};

// Two batches take turns: while the caller fills one, the workers seal the other, which is written
// once the next batch is full or the stream is finished.
struct TSealWriter::TParallel {
    TChunkCipher cipher;
    TBatchV2 batch[2];
    int cur = 0; // the one being filled
    uint64_t nextIndex = 0;
    TWorkers workers; // last: stopped before the batches go

    // Sealed chunks are contiguous: only the stream's last may be short.
    void Write(TBatchV2 &b, TMyStream &destination) {
        // Cleared before the write, so a batch whose write throws is not written a second time.
        b.unwritten = false;
        int64_t total = 0;
        for (int j = 0; j < b.count; ++j)
            total += b.length[j] + kChunkOverheadV2;
        destination.write(b.sealed.data(), int(total));
    }
};

TSealWriter::TSealWriter(const TSecretKey &key, int32_t kind, const TBinding &binding,
                         TMyStream &destination, int version)
    : state_(nullptr), destination_(destination) {
    Init();
    // From here on a set parallel_ means version 2 and a set state_ means version 1; the other
    // methods choose their path by that.
    if (version == 2) {
        if (binding.Length > kMaxBindingBytes) MyInternalFailure("binding too long");
        parallel_ = new TParallel;
        uint8_t *header = parallel_->cipher.header;
        std::memcpy(header, kStreamMagic, 3);
        header[3] = 2;
        PutU32(&header[4], uint32_t(kind));
        PutU32(&header[8], uint32_t(kChunkSize));
        // Drawn anew for each stream: with the same key and the same 16 bytes, chunks of equal
        // index would share a nonce.
        randombytes_buf(&header[kStreamPrefixSize], 16);
        std::memcpy(parallel_->cipher.key.Data(), key.Data(), kKeyBytes);
        parallel_->cipher.binding = binding;
        try {
            // A constructor that throws gets no destructor call, so the catch block has to free
            // parallel_ itself.
            destination_.write(header, kStreamHeaderSizeV2);
        } catch (...) {
            delete parallel_;
            throw;
        }
        return;
    }
    if (version != 1) MyInternalFailure("unknown sealed stream version");
    state_ = static_cast<TState *>(sodium_malloc(sizeof(TState)));
    if (!state_) RaiseOutOfMemory("TSealWriter::TSealWriter()");
    uint8_t header[kStreamHeaderSize];
    std::memcpy(header, kStreamMagic, 3);
    header[3] = 1;
    PutU32(&header[4], uint32_t(kind));
    PutU32(&header[8], uint32_t(kChunkSize));
    // Fills the rest of the header with the stream's random start value, so it must run before the
    // header is written out.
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

// Does not finish the stream. A writer given up halfway, for instance by an exception, leaves
// bytes without a final chunk, which the readers report as damage.
TSealWriter::~TSealWriter() {
    delete parallel_;
    sodium_free(state_);
}

// Seals what has been gathered. In version 2 it hands the current batch to the workers, switches
// to the other one and writes that out if it holds sealed chunks. For 2 MiB and 1 byte the first
// call takes chunks 0 to 31, and the call from Finish takes chunk 32 with length 1 and the final
// flag.
void TSealWriter::Push(bool final) {
    if (parallel_) {
        TParallel &p = *parallel_;
        TBatchV2 &b = p.batch[p.cur];
        // An empty stream is one empty final chunk.
        b.count = fill_ == 0 ? 1 : (fill_ + kChunkSize - 1) / kChunkSize;
        for (int j = 0; j < b.count; ++j)
            b.length[j] = std::min(kChunkSize, fill_ - j * kChunkSize);
        b.first = p.nextIndex;
        p.nextIndex += uint64_t(b.count);
        b.final = final;
        p.workers.Wait(); // the other batch is sealed
        p.workers.Start(size_t(b.count), [&p, &b](size_t j) { p.cipher.Seal(b, j); });
        fill_ = 0;
        b.unwritten = true;
        p.cur = 1 - p.cur;
        // Written while the workers seal the batch after it.
        TBatchV2 &before = p.batch[p.cur];
        // Has to go out before returning, as the next Push seals into the same buffer.
        if (before.unwritten) p.Write(before, destination_);
        return;
    }
    unsigned long long length = 0;
    // Secretstream keeps the order of chunks in its own state, so version 1 needs no index in the
    // associated data. The sealed length is fill_ plus the overhead.
    crypto_secretstream_xchacha20poly1305_push(
        &state_->stream, state_->sealed, &length, state_->plain, size_t(fill_), ad_.data(),
        adLength_,
        final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
              : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    fill_ = 0;
    destination_.write(state_->sealed, int(length));
}

int TSealWriter::_write(const void *buffer, int length) {
    // After Finish the final chunk is out, so later bytes are refused by returning 0.
    if (finished_ || length < 0) return 0;
    const unsigned char *p = static_cast<const unsigned char *>(buffer);
    const int32_t capacity = parallel_ ? kBatchChunks * kChunkSize : kChunkSize;
    for (int left = length; left > 0;) {
        // A full chunk (batch) goes out only when more follows, so that the
        // last chunk, full or not, is the one Finish marks final.
        if (fill_ == capacity) Push(false);
        const int n = std::min(left, capacity - fill_);
        // Called before the copy, so the wipe covers the bytes whatever happens afterwards.
        if (parallel_) parallel_->batch[parallel_->cur].Holds(size_t(fill_ + n));
        unsigned char *plain =
            parallel_ ? parallel_->batch[parallel_->cur].plain.data() : state_->plain;
        std::memcpy(plain + fill_, p, size_t(n));
        fill_ += n;
        p += n;
        left -= n;
    }
    plainTotal_ += length;
    return length;
}

void TSealWriter::Finish() {
    if (finished_) return;
    // Runs even when nothing was written, giving the single empty final chunk.
    Push(true);
    if (parallel_) {
        TParallel &p = *parallel_;
        p.workers.Wait();
        // Push has already switched batches, so the last one is the one not current. It has no
        // successor whose Push would write it.
        TBatchV2 &last = p.batch[1 - p.cur];
        if (last.unwritten) p.Write(last, destination_);
    }
    finished_ = true;
}

// The stream can't be moved; seek only reports the position. From the start, only the current
// position is accepted, otherwise only an offset of 0. Positions beyond INT32_MAX are reported as
// INT32_MAX.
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

// Mirrors the writer: the caller takes plaintext from one batch while the workers open the other.
struct TOpenReader::TParallel {
    TChunkCipher cipher;
    TBatchV2 batch[2];
    int cur = 0;            // the one handed out
    bool inFlight = false;  // the other one is being opened
    // The look-ahead byte belongs to the next batch and becomes its first sealed byte.
    bool haveCarry = false; // a byte read to learn whether the stream goes on
    unsigned char carry = 0;
    uint64_t nextIndex = 0;
    TWorkers workers; // last: stopped before the batches go
};

// A negative sealedLength means the stream runs to the end of the source. Otherwise no more than
// that many bytes are taken, so data after the stream stays unread.
TOpenReader::TOpenReader(const TSecretKey &key, const TBinding &binding, TMyStream &source,
                         int32_t expectedKind, int64_t sealedLength)
    : state_(nullptr), source_(source), left_(sealedLength < 0 ? INT64_MAX : sealedLength),
      bounded_(sealedLength >= 0) {
    Init();
    try {
        uint8_t header[kStreamHeaderSize];
        // Both versions share this prefix, so the version is known before the differing rest of
        // the header is read.
        if (ReadSealed(header, kStreamPrefixSize) != kStreamPrefixSize)
            Damaged("the stream header is cut short");
        if (std::memcmp(header, kStreamMagic, 3) != 0) Damaged("wrong magic");
        if (header[3] != 1 && header[3] != 2) Damaged("unknown stream version");
        if (GetU32(&header[8]) != uint32_t(kChunkSize)) Damaged("wrong chunk size");
        // Taken from the clear header. It is authenticated only together with a chunk, so until
        // the first one has been opened the value is merely what the header says.
        kind_ = int32_t(GetU32(&header[4]));
        if (expectedKind != kAnyKind && kind_ != expectedKind) Damaged("wrong kind of stream");
        if (header[3] == 2) {
            if (ReadSealed(&header[kStreamPrefixSize], 16) != 16)
                Damaged("the stream header is cut short");
            if (binding.Length > kMaxBindingBytes) MyInternalFailure("binding too long");
            parallel_ = new TParallel;
            // The header goes into the associated data as it was read, so any changed byte in it
            // makes the chunks fail.
            std::memcpy(parallel_->cipher.header, header, kStreamHeaderSizeV2);
            std::memcpy(parallel_->cipher.key.Data(), key.Data(), kKeyBytes);
            parallel_->cipher.binding = binding;
            return;
        }
        if (ReadSealed(&header[kStreamPrefixSize], kStreamHeaderSize - kStreamPrefixSize) !=
            kStreamHeaderSize - kStreamPrefixSize)
            Damaged("the stream header is cut short");
        state_ = static_cast<TState *>(sodium_malloc(sizeof(TState)));
        if (!state_) RaiseOutOfMemory("TOpenReader::TOpenReader()");
        if (crypto_secretstream_xchacha20poly1305_init_pull(
                &state_->stream, &header[kStreamPrefixSize], key.Data()) != 0)
            Damaged("the stream header is not valid");
        adLength_ = MakeAd(ad_.data(), header, binding);
    } catch (...) {
        delete parallel_;
        sodium_free(state_);
        // The destructor doesn't run for a throwing constructor; both pointers are freed here, and
        // the one not in use is null.
        throw;
    }
}

TOpenReader::~TOpenReader() {
    delete parallel_;
    sodium_free(state_);
}

// Reads the next batch of chunks into the batch not handed out and gives it
// to the workers. The stream's last chunk is the one nothing follows: a byte
// is read ahead to know.
void TOpenReader::ReadBatch() {
    TParallel &p = *parallel_;
    TBatchV2 &b = p.batch[1 - p.cur];
    const int capacity = kBatchChunks * kSealedChunkV2;
    int have = 0;
    if (p.haveCarry) {
        b.sealed[0] = p.carry;
        have = 1;
        p.haveCarry = false;
    }
    // The batch is filled completely unless the stream ends, because chunk borders are found
    // purely by counting bytes.
    have += ReadSealed(b.sealed.data() + have, capacity - have);
    bool more = false;
    // A stream of exactly 32 chunks fills the buffer with nothing after it, so the batch is final.
    // With 33 chunks the extra byte goes to carry and the batch is not final.
    if (have == capacity && ReadSealed(&p.carry, 1) == 1) more = p.haveCarry = true;
    if (have == 0) Damaged("the final chunk is missing");
    // The source ended before the promised length was reached.
    if (!more && bounded_ && left_ != 0) Damaged("the stream is cut short");
    b.count = (have + kSealedChunkV2 - 1) / kSealedChunkV2;
    for (int j = 0; j < b.count; ++j) {
        const int sealed = std::min(kSealedChunkV2, have - j * kSealedChunkV2);
        // A remainder shorter than the MAC can't be a chunk. With 65552 + 10 bytes, chunk 0 is
        // whole and chunk 1 has only 10.
        if (sealed < kChunkOverheadV2) Damaged("a chunk is cut short");
        b.length[j] = sealed - kChunkOverheadV2;
        b.ok[j] = false;
    }
    b.first = p.nextIndex;
    p.nextIndex += uint64_t(b.count);
    b.final = !more;
    // Marks whole chunks as used before the workers start to put plaintext there.
    b.Holds(size_t(b.count) * kChunkSize);
    p.workers.Start(size_t(b.count), [&p, &b](size_t j) { p.cipher.Open(b, j); });
    p.inFlight = true;
}

void TOpenReader::PullParallel() {
    TParallel &p = *parallel_;
    // Only the first call finds nothing in flight; later batches were started by the call before.
    if (!p.inFlight) ReadBatch();
    p.workers.Wait();
    p.inFlight = false;
    p.cur = 1 - p.cur;
    const TBatchV2 &b = p.batch[p.cur];
    // Nothing of a batch is handed out unless every chunk of it is sound.
    for (int j = 0; j < b.count; ++j) {
        if (!b.ok[j]) {
            chunk_ = int64_t(b.first) + j;
            Damaged("a chunk fails its authentication");
        }
    }
    chunk_ = int64_t(b.first) + b.count;
    pos_ = 0;
    avail_ = 0;
    for (int j = 0; j < b.count; ++j)
        avail_ += b.length[j];
    // After the final batch no further read may start. In the other case an error while reading
    // ahead raises before the caller has had any of the current batch.
    if (b.final)
        done_ = true;
    else
        ReadBatch(); // opened while the caller takes this one
}

// The single way to the source for sealed bytes that are part of the stream; it keeps left_ in
// step, which the checks for cut-off and trailing bytes rely on.
int TOpenReader::ReadSealed(unsigned char *buffer, int length) {
    const int want = int(std::min<int64_t>(length, left_));
    const int got = want > 0 ? ReadFull(source_, buffer, want) : 0;
    left_ -= got;
    return got;
}

void TOpenReader::Damaged(const char *problem) {
    // Set before raising, so the reader stays unusable: no buffered plaintext is given afterwards,
    // and a later read raises again instead of looking like a normal end.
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
    // The end is marked by the authenticated tag. Running out of bytes before it has been seen
    // means the stream was cut off.
    if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
        if (bounded_) {
            if (left_ != 0) Damaged("bytes follow the final chunk");
        } else {
            unsigned char extra;
            // Without a known length the only way to find trailing bytes is to try to read one.
            if (ReadFull(source_, &extra, 1) != 0) Damaged("bytes follow the final chunk");
        }
        done_ = true;
    } else if (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE ||
               length != uint64_t(kChunkSize)) {
        // Only the final chunk may be short. The reader cuts the stream at fixed steps, so a
        // shorter chunk in the middle would shift all borders after it.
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
    // Returns less than asked only at the end of the stream. An empty final chunk sets done_ with
    // nothing available, and the next turn leaves the loop with 0 bytes.
    while (given < length) {
        if (pos_ == avail_) {
            if (done_) break;
            if (parallel_)
                PullParallel();
            else
                Pull();
            continue;
        }
        const int n = std::min(length - given, avail_ - pos_);
        const unsigned char *plain =
            parallel_ ? parallel_->batch[parallel_->cur].plain.data() : state_->plain;
        std::memcpy(out + given, plain + pos_, size_t(n));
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

// The reverse direction of TSealWriter: plaintext is pulled from a source and the caller reads the
// sealed stream.
struct TSealingSource::TParallel {
    TChunkCipher cipher;
    TBatchV2 batch[2];
    int cur = 0;           // the one handed out
    bool inFlight = false; // the other one is being sealed
    uint64_t nextIndex = 0;
    TWorkers workers; // last: stopped before the batches go
};

// The plaintext's length has to be known beforehand, because the sealed size is fixed here and
// because it tells which batch is the last without reading ahead.
TSealingSource::TSealingSource(const TSecretKey &key, const TBinding &binding, TMyStream &source,
                               int64_t plainLength)
    : parallel_(nullptr), source_(source), left_(std::max<int64_t>(plainLength, 0)),
      size_(SealedSize(plainLength)) {
    Init();
    if (binding.Length > kMaxBindingBytes) MyInternalFailure("binding too long");
    parallel_ = new TParallel;
    uint8_t *header = parallel_->cipher.header;
    std::memcpy(header, kStreamMagic, 3);
    header[3] = 2;
    // TOpenSink opens a stream directly only with this kind; any other it passes to its spill
    // stream.
    PutU32(&header[4], uint32_t(-1));
    PutU32(&header[8], uint32_t(kChunkSize));
    randombytes_buf(&header[kStreamPrefixSize], 16);
    std::memcpy(parallel_->cipher.key.Data(), key.Data(), kKeyBytes);
    parallel_->cipher.binding = binding;
    // The header comes first in the stream, so its checksum has to be in place before the chunk
    // sums are added.
    sum_ = MyTools::ChecksumUpdate(0, header, kStreamHeaderSizeV2);
}

TSealingSource::~TSealingSource() {
    delete parallel_;
}

// Reads the next batch's plaintext into the batch not handed out and gives it
// to the workers. A source that ends early seals nothing more: the stream
// stays without its final chunk.
void TSealingSource::Fill() {
    TParallel &p = *parallel_;
    TBatchV2 &b = p.batch[1 - p.cur];
    const int want = int(std::min<int64_t>(left_, int64_t(kBatchChunks) * kChunkSize));
    // In the pieces a plain import reads in: one read of the whole batch was
    // slower here.
    int got = 0;
    b.Holds(size_t(want));
    while (got < want) {
        const int n = ReadFull(source_, b.plain.data() + got, std::min(want - got, kIoPiece));
        if (n <= 0) break;
        got += n;
    }
    left_ -= got;
    // Nothing was started, so inFlight stays false. The caller then gets fewer bytes than the
    // announced size.
    if (got < want) {
        ended_ = true;
        return;
    }
    // An empty stream is one empty final chunk.
    b.count = got == 0 ? 1 : (got + kChunkSize - 1) / kChunkSize;
    for (int j = 0; j < b.count; ++j)
        b.length[j] = std::min(kChunkSize, got - j * kChunkSize);
    b.first = p.nextIndex;
    p.nextIndex += uint64_t(b.count);
    // A length of exactly 2 MiB leaves 0 after one batch, which makes that batch final; no empty
    // chunk follows.
    b.final = left_ == 0;
    p.workers.Start(size_t(b.count), [&p, &b](size_t j) {
        // In this order, as the checksum covers the sealed bytes.
        p.cipher.Seal(b, j);
        SumChunk(b, j);
    });
    p.inFlight = true;
}

// The sealed batch in the workers' hands becomes the one handed out, and the
// batch after it goes to the workers.
void TSealingSource::Next() {
    TParallel &p = *parallel_;
    if (!p.inFlight && !ended_) Fill();
    p.workers.Wait();
    // Nothing was left to hand over: the source ended before its announced length.
    if (!p.inFlight) {
        ended_ = true;
        return;
    }
    p.inFlight = false;
    p.cur = 1 - p.cur;
    const TBatchV2 &b = p.batch[p.cur];
    pos_ = 0;
    avail_ = 0;
    for (int j = 0; j < b.count; ++j)
        avail_ += b.length[j] + kChunkOverheadV2;
    // Adds the whole batch as it is handed over, so sum_ runs ahead of the bytes the caller has
    // taken. It is the checksum of the complete stream only after the last batch has been reached.
    sum_ = AppendSums(sum_, b);
    if (b.final)
        ended_ = true;
    else
        Fill(); // sealed while the caller takes this one
}

int TSealingSource::_read(void *buffer, int length) {
    unsigned char *out = static_cast<unsigned char *>(buffer);
    int given = 0;
    // The header is given out first and may be taken in several small reads; headerPos_ keeps the
    // place.
    if (length > 0 && headerPos_ < kStreamHeaderSizeV2) {
        const int n = std::min(length, kStreamHeaderSizeV2 - headerPos_);
        std::memcpy(out, parallel_->cipher.header + headerPos_, size_t(n));
        headerPos_ += n;
        given = n;
    }
    while (given < length) {
        if (pos_ == avail_) {
            if (ended_ && !parallel_->inFlight) break;
            Next();
            continue;
        }
        const int n = std::min(length - given, avail_ - pos_);
        std::memcpy(out + given, parallel_->batch[parallel_->cur].sealed.data() + pos_, size_t(n));
        pos_ += n;
        given += n;
    }
    given_ += given;
    return given;
}

int TSealingSource::seek(int offset, int origin) {
    const int at = int(std::min<int64_t>(given_, INT_MAX));
    if (origin == 0) return offset == at ? at : -1;
    if (origin == 1) return offset == 0 ? at : -1;
    // Seeking to the end reports the announced size without moving, so a caller can learn the
    // length before reading.
    return offset == 0 ? int(std::min<int64_t>(size_, INT_MAX)) : -1;
}

// Takes sealed bytes as they are written and passes on plaintext, the counterpart of
// TSealingSource.
struct TOpenSink::TParallel {
    TChunkCipher cipher;
    TBatchV2 batch[2];
    int cur = 0; // the one being filled
    uint64_t nextIndex = 0;
    TWorkers workers; // last: stopped before the batches go
};

// The stream's header isn't known yet; _write gathers it from the first bytes it gets.
TOpenSink::TOpenSink(const TSecretKey &key, const TBinding &binding, TMyStream &destination,
                     TMyStream &spill)
    : parallel_(nullptr), destination_(destination), spill_(spill) {
    Init();
    if (binding.Length > kMaxBindingBytes) MyInternalFailure("binding too long");
    parallel_ = new TParallel;
    std::memcpy(parallel_->cipher.key.Data(), key.Data(), kKeyBytes);
    parallel_->cipher.binding = binding;
}

TOpenSink::~TOpenSink() {
    delete parallel_;
}

namespace {
[[noreturn]] void RaiseDamagedSink(const char *problem, int64_t chunk, const char *name) {
    Raise("TQbxCrypto.DamagedStream", "The encrypted content is damaged !", "TOpenSink::_write()",
          std::string("Problem = ") + problem + "\nChunk = " + std::to_string(chunk) +
              "\nStreamName = " + name,
          "The encrypted bytes were changed, cut off or reordered. Nothing of the damaged part "
          "was passed on; open a backup of the document.");
}
} // namespace

// Whether fill sealed bytes split into chunks of which none is shorter than
// its MAC (and there is one at least).
bool SinkLayoutSound(int32_t fill) {
    // 65552 + 10 bytes fail, while 65552 + 16 pass as a whole chunk and an empty one. Whether such
    // a chunk is genuine is left to its MAC.
    return fill > 0 && (fill % kSealedChunkV2 == 0 || fill % kSealedChunkV2 >= kChunkOverheadV2);
}

// Hands the batch being filled to the workers, then passes on the batch
// before it (opened by now) while they open this one.
void TOpenSink::Open(bool final) {
    TParallel &p = *parallel_;
    TBatchV2 &b = p.batch[p.cur];
    // Happens when the stream stops right after its header, as even empty content has one chunk.
    if (fill_ == 0) RaiseDamagedSink("the final chunk is missing", int64_t(p.nextIndex), GetName());
    b.count = (fill_ + kSealedChunkV2 - 1) / kSealedChunkV2;
    for (int j = 0; j < b.count; ++j) {
        const int sealed = std::min(kSealedChunkV2, fill_ - j * kSealedChunkV2);
        if (sealed < kChunkOverheadV2)
            RaiseDamagedSink("a chunk is cut short", int64_t(p.nextIndex) + j, GetName());
        b.length[j] = sealed - kChunkOverheadV2;
        b.ok[j] = false;
    }
    b.first = p.nextIndex;
    p.nextIndex += uint64_t(b.count);
    b.final = final;
    b.Holds(size_t(b.count) * kChunkSize);
    // Start waits for the previous batch first, so after this line the results of the batch before
    // may be read.
    p.workers.Start(size_t(b.count), [&p, &b](size_t j) {
        SumChunk(b, j);
        p.cipher.Open(b, j);
    });
    b.unwritten = true;
    fill_ = 0;
    p.cur = 1 - p.cur;
    TBatchV2 &before = p.batch[p.cur];
    // The unwritten flag still being set ensures that each batch is added once; Deliver clears it.
    if (before.unwritten) sum_ = AppendSums(sum_, before);
    Deliver(p.cur);
}

// Passes on the plaintext of a batch once every chunk of it is authenticated.
// Called with the other batch possibly in the workers' hands.
void TOpenSink::Deliver(int which) {
    TBatchV2 &b = parallel_->batch[which];
    if (!b.unwritten) return;
    int64_t plain = 0;
    for (int j = 0; j < b.count; ++j) {
        // All chunks are checked before the first write, so a batch goes to the destination whole
        // or not at all.
        if (!b.ok[j]) {
            b.unwritten = false;
            RaiseDamagedSink("a chunk fails its authentication", int64_t(b.first) + j, GetName());
        }
        plain += b.length[j];
    }
    b.unwritten = false;
    // In the store's pieces: one write of a whole batch made the kernel's page
    // allocation for a new file markedly slower here.
    for (int64_t at = 0; at < plain; at += kIoPiece)
        destination_.write(b.plain.data() + at, int(std::min<int64_t>(kIoPiece, plain - at)));
}

int TOpenSink::_write(const void *buffer, int length) {
    if (finished_ || length < 0) return 0;
    const unsigned char *in = static_cast<const unsigned char *>(buffer);
    TParallel &p = *parallel_;
    const int32_t capacity = kBatchChunks * kSealedChunkV2;
    for (int left = length; left > 0;) {
        if (mode_ == kSpill) {
            // Spilled bytes are summed here. In direct mode the workers sum the chunks, so that
            // path leaves sum_ alone.
            sum_ = MyTools::ChecksumUpdate(sum_, in, size_t(left));
            spill_.write(in, left);
            break;
        }
        if (mode_ == kHeader) {
            unsigned char *h = p.cipher.header;
            const int n = std::min(left, kStreamHeaderSizeV2 - fill_);
            sum_ = MyTools::ChecksumUpdate(sum_, in, size_t(n));
            std::memcpy(h + fill_, in, size_t(n));
            fill_ += n;
            in += n;
            left -= n;
            // The fourth byte is the version, so a stream of another version can be settled
            // without waiting for a full header, which a short one might never fill.
            if (fill_ == kStreamHeaderSizeV2 || (fill_ >= 4 && h[3] != 2)) {
                const bool direct = fill_ == kStreamHeaderSizeV2 &&
                                    std::memcmp(h, kStreamMagic, 3) == 0 && h[3] == 2 &&
                                    GetU32(&h[4]) == uint32_t(-1) &&
                                    GetU32(&h[8]) == uint32_t(kChunkSize);
                if (!direct) {
                    // Anything else is the usual reader's to open.
                    mode_ = kSpill;
                    // The bytes gathered so far go first, so the spill stream holds the input
                    // complete from its first byte.
                    spill_.write(h, fill_);
                } else {
                    mode_ = kDirect;
                }
                // fill_ counted header bytes until now; in direct mode it counts sealed bytes in
                // the current batch.
                fill_ = 0;
            }
            continue;
        }
        // A full batch is opened only when more follows: the last chunk is final.
        if (fill_ == capacity) Open(false);
        const int n = std::min(left, capacity - fill_);
        std::memcpy(p.batch[p.cur].sealed.data() + fill_, in, size_t(n));
        fill_ += n;
        in += n;
        left -= n;
    }
    received_ += length;
    return length;
}

// Returns false for a checksum that differs and raises for damage; a null pointer skips the
// comparison. Earlier batches have already been passed on by then, so on either outcome the caller
// must discard what the destination holds. In spill mode the content is still sealed, and the
// caller has to open it from there.
bool TOpenSink::Finish(const uint32_t *expectedChecksum) {
    if (finished_) return true;
    finished_ = true;
    TParallel &p = *parallel_;
    if (mode_ == kHeader) {
        mode_ = kSpill; // too short for a header: the usual reader says so
        spill_.write(p.cipher.header, fill_);
        fill_ = 0;
    }
    if (mode_ == kDirect) {
        if (expectedChecksum && !SinkLayoutSound(fill_)) {
            // Bytes that cannot be opened: the checksum speaks first, as at the end
            // of any checked read.
            const uint32_t sum =
                MyTools::ChecksumUpdate(sum_, p.batch[p.cur].sealed.data(), size_t(fill_));
            // Open would raise for this layout, so a differing checksum has to be reported before
            // it is called.
            if (sum != *expectedChecksum) return false;
        }
        Open(true); // passes on the batch before the last
        p.workers.Wait();
        // The earlier batches were added in Open; the last has no successor to do it.
        sum_ = AppendSums(sum_, p.batch[1 - p.cur]);
    }
    // Compared before the last batch is delivered, so content that fits in one batch never reaches
    // the destination when its checksum is wrong.
    if (expectedChecksum && sum_ != *expectedChecksum) return false;
    if (mode_ == kDirect) Deliver(1 - p.cur);
    return true;
}

int TOpenSink::_SetSize(int size) {
    // The size follows from the bytes written, so only the size already reached is accepted.
    return int64_t(size) == received_ ? size : -1;
}

int TOpenSink::seek(int offset, int origin) {
    const int at = int(std::min<int64_t>(received_, INT32_MAX));
    if (origin == 0) return offset == at ? at : -1;
    return offset == 0 ? at : -1;
}

void SealStream(const TSecretKey &key, int32_t kind, const TBinding &binding, TMyStream &source,
                TMyStream &destination, int version) {
    TSealWriter writer(key, kind, binding, destination, version);
    TWipedBuffer buffer(kChunkSize, "QbxCrypto::SealStream()");
    for (;;) {
        const int n = source._read(buffer.Get(), kChunkSize);
        if (n <= 0) break;
        writer.write(buffer.Get(), n);
    }
    // Reached only when all copying succeeded; after an exception the stream stays without its
    // final chunk and can't pass for a complete one.
    writer.Finish();
}

// Chunks are passed on as they are authenticated. If a later one is damaged the call raises with
// the earlier plaintext already in the destination, which the caller then has to discard.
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
