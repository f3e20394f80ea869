// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Content of file entries: storing, packing, checking and exporting.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "entry.h"
#include "file_stream.h"
#include "my_exception.h"
#include "my_zlib.h"
#include "pack_bridge.h"
#include "qbx_crypto.h"
#include "scope_key.h"
#include "struct_storage.h"

namespace {
// Packed streams up to this size are unpacked from memory.
constexpr int32_t kPackedInMemory = 16 * 1024 * 1024;
// zlib content up to this size is unpacked in one step into memory.
constexpr int32_t kUnpackedInMemory = 64 * 1024 * 1024;
// Content up to this size passes from one entry to another through memory.
constexpr int32_t kTransitInMemory = 64 * 1024 * 1024;

// Memory of a size fixed up front, wiped when it goes: a write past it is
// short, which the checked wrappers raise.
class TWipedBuffer final : public TMyStream {
  public:
    explicit TWipedBuffer(int capacity)
        : data_(new char[size_t(std::max(capacity, 1))]), capacity_(std::max(capacity, 1)) {}
    ~TWipedBuffer() override { explicit_bzero(data_.get(), size_t(capacity_)); }
    const char *GetName() const override { return "TWipedBuffer Instance"; }
    int _read(void *buffer, int length) override {
        const int n = std::min(length, size_ - position_);
        if (!buffer || n <= 0) return 0;
        std::memcpy(buffer, data_.get() + position_, size_t(n));
        position_ += n;
        return n;
    }
    int _write(const void *buffer, int length) override {
        const int n = std::min(length, capacity_ - position_);
        if (!buffer || n <= 0) return 0;
        std::memcpy(data_.get() + position_, buffer, size_t(n));
        position_ += n;
        size_ = std::max(size_, position_);
        return n;
    }
    int _SetSize(int size) override {
        if (size < 0 || size > capacity_) return -1;
        if (size > size_) std::memset(data_.get() + size_, 0, size_t(size - size_));
        size_ = size;
        position_ = std::min(position_, size_);
        return size;
    }
    int seek(int offset, int origin) override {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : size_;
        position_ = int(std::clamp<int64_t>(base + offset, 0, size_));
        return position_;
    }

  private:
    std::unique_ptr<char[]> data_;
    int capacity_;
    int size_ = 0;
    int position_ = 0;
};

[[noreturn]] void RaisePackFailure(const char *id, const char *msg, const char *where,
                                   const TFileEntry &f, const std::string &detail) {
    std::string params = std::string("FileName = ") + f.GetName() +
                         "\nPackMethod = " + PackMethodName(f.GetPackMethod()) + "\n" + detail;
    throw EMyLocaleException(id, msg, where, params.c_str(),
                             "The file content could not be processed. Nothing was stored or "
                             "exported for it; check the free space and the file itself.");
}

[[noreturn]] void RaiseIntegrityErrors(const TFileEntry &f) {
    std::string params = std::string("FileName = ") + f.GetName();
    throw EMyLocaleException("TFileEntry.ChkIntegrityErrors", "Check file integrity errors!",
                             "TFileEntry::CopyTo(TMyStream& to)", params.c_str(),
                             "The file is corrupted due to error detected on routine "
                             "checksum.\nThis error should not "
                             "occur normally.\nNow, you're highly recommended to backup the "
                             "whole package,\nand then "
                             "export those available data to a new file.");
}

// Passes writes on to a destination until limit bytes went through; a write
// that would go past the limit passes nothing and fails.
class TLimitedStream : public TMyStream {
  public:
    TLimitedStream(TMyStream &to, int64_t limit) : to_(to), limit_(limit) {}
    const char *GetName() const override { return to_.GetName(); }
    int _read(void *, int) override { return 0; }
    int _write(const void *buffer, int length) override {
        if (length < 1) return 0;
        if (written_ + length > limit_) {
            exceeded_ = true;
            return 0;
        }
        int n = to_._write(buffer, length);
        if (n > 0) written_ += n;
        return n;
    }
    int _SetSize(int) override { return -1; }
    int seek(int offset, int origin) override { return to_.seek(offset, origin); }
    bool Exceeded() const { return exceeded_; }

  private:
    TMyStream &to_;
    int64_t limit_;
    int64_t written_ = 0;
    bool exceeded_ = false;
};

[[noreturn]] void RaiseUnpackSize(const TFileEntry &f) {
    std::string params = std::string("FileName = ") + f.GetName() +
                         "\nPackMethod = " + PackMethodName(f.GetPackMethod()) +
                         "\nUnpackedSize = " + std::to_string(f.GetUnpackedSize());
    throw EMyLocaleException("TFileEntry.UnpackSizeErr",
                             "The unpacked content is larger than the file's recorded size!",
                             "TFileEntry::DecompressTo(TMyStream& to)const", params.c_str(),
                             "The file entry is damaged: unpacking was stopped at its recorded "
                             "size and nothing more was written.");
}

// Unpacked or copied whole, the content is not as long as the entry says:
// the entry is damaged, and an export of it must not pass for complete.
[[noreturn]] void RaiseSizeMismatch(const TFileEntry &f, int64_t length) {
    std::string params = std::string("FileName = ") + f.GetName() +
                         "\nPackMethod = " + PackMethodName(f.GetPackMethod()) +
                         "\nUnpackedSize = " + std::to_string(f.GetUnpackedSize()) +
                         "\nContentSize = " + std::to_string(length);
    throw EMyLocaleException("TFileEntry.UnpackSizeErr",
                             "The content's length differs from the file's recorded size!",
                             "TFileEntry::DecompressTo(TMyStream& to)const", params.c_str(),
                             "The file entry is damaged: its content is not what it records.");
}

// The crypto layer's damage record, told which file it is about.
[[noreturn]] void RaiseSealedDamage(const TFileEntry &f, const EMyLocaleException &e) {
    std::string params = std::string("FileName = ") + f.GetName() + "\n" + e.Parameters();
    throw EMyLocaleException(e.Id(), e.Message(), "TFileEntry::DecompressTo(TMyStream& to)const",
                             params.c_str(), e.Comments());
}

// Takes every byte and keeps none.
class TDiscardSink : public TMyStream {
  public:
    const char *GetName() const override { return "discard"; }
    int _read(void *, int) override { return 0; }
    int _write(const void *, int length) override {
        written_ += length;
        return length;
    }
    int _SetSize(int) override { return -1; }
    int seek(int, int) override { return int(std::min<int64_t>(written_, INT32_MAX)); }

  private:
    int64_t written_ = 0;
};

[[noreturn]] void RaiseUnpackFailure(const TFileEntry &f, int status) {
    RaisePackFailure("TFileEntry.UnpackErr", "Fails to decompress the file content!",
                     "TFileEntry::DecompressTo(TMyStream& to)const", f,
                     "Status = " + std::to_string(status));
}

// Runs unpack, which writes into limited and returns the unpacking's status,
// and turns what it raised or returned into the entry's own records.
template <class F>
void CheckedUnpack(const TFileEntry &f, const TLimitedStream &limited, F unpack) {
    int status;
    try {
        status = unpack();
    } catch (const EMyLocaleException &e) {
        if (limited.Exceeded()) RaiseUnpackSize(f);
        if (std::string(e.Id()) == "TQbxCrypto.DamagedStream") RaiseSealedDamage(f, e);
        throw;
    } catch (...) {
        if (limited.Exceeded()) RaiseUnpackSize(f);
        throw;
    }
    if (limited.Exceeded()) RaiseUnpackSize(f);
    if (status != 0) RaiseUnpackFailure(f, status);
}

[[noreturn]] void RaiseStopped(const TFileEntry &f, const char *where) {
    std::string params = std::string("FileName = ") + f.GetName();
    throw EMyLocaleException("QBX.Stopped", "The operation was stopped.", where, params.c_str(),
                             "Nothing of the stopped call stays: the document and the target "
                             "are as they were before it.");
}

// Passes reads or writes on to another stream and tells the document's
// progress callback how many bytes went through; an answer of 0 stops the call
// by raising, so that the caller undoes what it did.
class TProgressStream : public TMyStream {
  public:
    TProgressStream(TMyStream &inner, const TStructStorage &doc, int32_t total, const TFileEntry &f,
                    const char *where)
        : inner_(inner), callback_(doc.GetProgress()), user_(doc.GetProgressUser()), total_(total),
          file_(f), where_(where) {}
    const char *GetName() const override { return inner_.GetName(); }
    bool _flush() override { return inner_._flush(); }
    bool _sync() override { return inner_._sync(); }
    int _read(void *buffer, int length) override { return Report(inner_._read(buffer, length)); }
    int _write(const void *buffer, int length) override {
        return Report(inner_._write(buffer, length));
    }
    int _SetSize(int size) override { return inner_._SetSize(size); }
    int seek(int offset, int origin) override { return inner_.seek(offset, origin); }

  private:
    int Report(int n) {
        if (n > 0) done_ += n;
        if (callback_ && !callback_(done_, total_, user_)) RaiseStopped(file_, where_);
        return n;
    }
    TMyStream &inner_;
    ProgressCallback callback_;
    intptr_t user_;
    int32_t total_;
    int32_t done_ = 0;
    const TFileEntry &file_;
    const char *where_;
};

// A file is replaced through a new file renamed over it, but only a regular
// file (or a new name): a device or a pipe is written as it is.
bool ReplaceableTarget(const char *path) {
    struct stat st;
    return path && *path && (stat(path, &st) != 0 || S_ISREG(st.st_mode));
}
} // namespace

bool TFileEntry::FreeContent() {
    if (streamId_ >= 0) {
        storage_->GetStorage().FreeStream(streamId_);
        checksum_ = 0;
        SetModifyTime();
        storage_->SetModified();
    }
    streamId_ = -1;
    return true;
}

int32_t TFileEntry::GetStoredSize() const {
    return storage_->GetStorage().GetStreamLength(streamId_);
}

bool TFileEntry::CheckIntegrity() const {
    if (!storage_->GetIntegrityCheck()) return true;
    uint32_t sum = streamId_ >= 0 ? storage_->GetStorage().GetStreamChecksum(streamId_) : 0;
    return sum == checksum_;
}

int32_t TFileEntry::StoreStream(TMyStream &stream) {
    return _StoreStream(stream, -1);
}

int32_t TFileEntry::_StoreStream(TMyStream &stream, int32_t firstId) {
    if (streamId_ >= 0) FreeContent();
    // Without content there is nothing unpacked either, also when the write fails.
    unpackedSize_ = 0;
    int32_t p0 = stream.GetPosition();
    // A new chain is written in its own order, so its checksum is taken on the
    // way in instead of reading the stored bytes back.
    uint32_t sum = 0;
    TLinearStorage &store = storage_->GetStorage();
    streamId_ = firstId < 0 ? store.WriteStream(stream, -1, &sum)
                            : store.WriteStreamAs(firstId, stream, -1, &sum);
    int32_t p1 = stream.GetPosition();
    unpackedSize_ = p1 - p0;
    checksum_ = streamId_ >= 0 ? sum : 0;
    SetModifyTime();
    _Changed();
    return streamId_ < 0 ? -1 : p1 - p0;
}

const TScopeKey *TFileEntry::ScopeKey() const {
    return GetOwner() ? GetOwner()->EffectiveScopeKey() : nullptr;
}

int32_t TFileEntry::_StoreSealed(TMyStream &source, const TScopeKey &scope, int32_t innerMethod) {
    const char *where = "TFileEntry::StoreFrom(TMyStream& from)";
    const int32_t n = source.GetAvailable();
    TLinearStorage &store = storage_->GetStorage();
    // The sealed stream is bound to the id its chain will have, so the id is
    // taken first; only sealed bytes reach the temporary file.
    const int32_t id = store.ReserveID();
    struct TRelease {
        TLinearStorage &store;
        int32_t id;
        ~TRelease() { store.ReleaseID(id); } // a no-op once the chain has it
    } release{store, id};
    const int32_t p0 = source.GetPosition();
    const QbxCrypto::TBinding binding = QbxCrypto::ContentBinding(scope.Record, id, n);
    if (innerMethod == -1 && QbxCrypto::SealedSize(n) <= INT32_MAX) {
        // Stored as is: the chain is written straight from the sealing, with
        // no temporary file in between.
        // As _StoreStream, but the checksum is the sealing's, taken on its workers.
        QbxCrypto::TSealingSource sealing(scope.Key, binding, source, n);
        if (streamId_ >= 0) FreeContent();
        unpackedSize_ = 0;
        streamId_ = store.WriteStreamAs(id, sealing, -1, nullptr);
        checksum_ = streamId_ >= 0 ? sealing.Checksum() : 0;
        SetModifyTime();
        _Changed();
        const int32_t result = streamId_ < 0 ? -1 : sealing.GetPosition();
        const int32_t read = source.GetPosition() - p0;
        if (read != n)
            RaisePackFailure(
                "TFileEntry.PackErr", "Fails to compress the file content!", where, *this,
                "ReadSize = " + std::to_string(read) + "\nSourceSize = " + std::to_string(n));
        unpackedSize_ = n;
        return result;
    }
    // A small content is sealed into memory, a big one into an unnamed file;
    // either holds only sealed bytes.
    std::unique_ptr<TMyStream> sealedHolder;
    if (n <= kPackedInMemory)
        sealedHolder = std::make_unique<TMyMemoryStream>(64 * 1024);
    else
        sealedHolder = std::make_unique<TMyAnonymousFile>();
    TMyStream &sealed = *sealedHolder;
    const int status =
        PackSealedStream(innerMethod, packLevel_, scope.Key, binding, source, sealed);
    if (status != 0)
        RaisePackFailure("TFileEntry.PackErr", "Fails to compress the file content!", where, *this,
                         "Status = " + std::to_string(status));
    const int32_t read = source.GetPosition() - p0;
    if (read != n)
        RaisePackFailure("TFileEntry.PackErr", "Fails to compress the file content!", where, *this,
                         "ReadSize = " + std::to_string(read) +
                             "\nSourceSize = " + std::to_string(n));
    sealed.seek(0, 0);
    const int32_t result = _StoreStream(sealed, id);
    unpackedSize_ = n;
    return result;
}

int32_t TFileEntry::StoreFrom(TMyStream &source) {
    const TScopeKey *scope = ScopeKey();
    if (scope) {
        // The method the file had packs inside the seal; a file sealed before
        // packs with the document's default.
        const int32_t inner = packMethod_ == -1 || packMethod_ == 0 || packMethod_ == 255
                                  ? packMethod_
                                  : storage_->GetDefPackMethod();
        const int32_t result = _StoreSealed(source, *scope, inner);
        packMethod_ = kSealedPackMethod;
        return result;
    }
    if (packMethod_ == kSealedPackMethod) {
        // Never plaintext under the sealed method: without a key nothing is stored.
        std::string params = std::string("FileName = ") + GetName();
        throw EMyLocaleException("TFileEntry.NoContentKey",
                                 "The file's encryption key is not available !",
                                 "TFileEntry::StoreFrom(TMyStream& from)", params.c_str(),
                                 "The file is encrypted, but its branch is not open with its "
                                 "password. Nothing was stored.");
    }
    int32_t n = source.GetAvailable();
    int32_t result;
    if (packMethod_ == 0 || packMethod_ == 255) {
        TMyAnonymousFile packed;
        {
            const char *where = "TFileEntry::StoreFrom(TMyStream& from)";
            int32_t p0 = source.GetPosition();
            int status = PackStream(packMethod_, packLevel_, source, packed);
            if (status != 0)
                RaisePackFailure("TFileEntry.PackErr", "Fails to compress the file content!", where,
                                 *this, "Status = " + std::to_string(status));
            // The packers take a short read for the end of the source: a source
            // that broke off must not pass for the whole content.
            int32_t read = source.GetPosition() - p0;
            if (read != n)
                RaisePackFailure(
                    "TFileEntry.PackErr", "Fails to compress the file content!", where, *this,
                    "ReadSize = " + std::to_string(read) + "\nSourceSize = " + std::to_string(n));
        }
        packed.seek(0, 0);
        result = StoreStream(packed);
    } else {
        result = StoreStream(source);
    }
    unpackedSize_ = n;
    return result;
}

int32_t TFileEntry::ImportFrom(const char *path) {
    TBeginUpdate_StructStorage guard(*storage_);
    int32_t result;
    {
        TMyOpenReadFile file(path);
        if (storage_->GetProgress()) {
            TProgressStream watched(file, *storage_, file.GetAvailable(), *this,
                                    "TFileEntry::ImportFrom(const char* path)");
            result = StoreFrom(watched);
        } else {
            result = StoreFrom(file);
        }
    }
    TFileTime t = 0;
    MyTools::GetFileModifyTime(t, path);
    modifyTime_ = t;
    return result;
}

int32_t TFileEntry::CopyTo(TMyStream &destination) const {
    TLinearStorage &store = storage_->GetStorage();
    const int32_t q = destination.GetPosition();
    if (!storage_->GetIntegrityCheck() || streamId_ < 0 || q != destination.GetSize()) {
        if (!CheckIntegrity()) RaiseIntegrityErrors(*this);
        if (streamId_ < 0 || !store.ReadStream(streamId_, destination)) return -1;
        return destination.GetPosition() - q;
    }
    // At the destination's end the bytes are checked as they go, in one pass;
    // on any failure the destination is cut back, so none of them stays.
    auto cutBack = [&] {
        try {
            destination.SetSize(q);
            destination.seek(q, 0);
        } catch (const EMyLocaleException &) {
        }
    };
    uint32_t sum = 0;
    bool found;
    try {
        found = store.ReadStream(streamId_, destination, &sum);
    } catch (...) {
        cutBack();
        throw;
    }
    if (sum != checksum_) {
        cutBack();
        RaiseIntegrityErrors(*this);
    }
    return found ? destination.GetPosition() - q : -1;
}

int32_t TFileEntry::DecompressTo(TMyStream &destination, bool discardedOnFailure) const {
    if (packMethod_ == -1) {
        const int32_t copied = CopyTo(destination);
        if (copied >= 0 && copied != unpackedSize_) RaiseSizeMismatch(*this, copied);
        return copied;
    }
    // The sealed method needs the key of the file's scope; without it the
    // method is as unknown as it is to a reader that never heard of it.
    const TScopeKey *scope = packMethod_ == kSealedPackMethod ? ScopeKey() : nullptr;
    if (packMethod_ != 0 && packMethod_ != 255 && !scope) {
        std::string params = std::string("FileName = ") + GetName();
        throw EMyLocaleException(
            "TFileEntry.UnknownPackMethod", "Invalid compression method !",
            "TFileEntry::DecompressTo(TMyStream& to)const", params.c_str(),
            "You maybe require a later version program to decompress the file.\n"
            "It's also probably you meet some errors in the package file");
    }
    if (scope && discardedOnFailure) {
        // Opened as the chain is read, with no copy of the sealed bytes in
        // between: the destination goes if anything fails, the checksum too.
        const int32_t q = destination.GetPosition();
        TLimitedStream limited(destination, std::max<int64_t>(unpackedSize_, 0));
        const QbxCrypto::TBinding binding =
            QbxCrypto::ContentBinding(scope->Record, streamId_, unpackedSize_);
        CheckedUnpack(*this, limited, [&] {
            TMyAnonymousFile spill; // a stream the sink leaves to the usual reader
            QbxCrypto::TOpenSink sink(scope->Key, binding, limited, spill);
            if (streamId_ < 0) {
                CopyTo(sink); // no content: checked as any other
                return 0;
            }
            // The sink takes the checksum (on its workers) instead of the read.
            if (!storage_->GetStorage().ReadStream(streamId_, sink)) return 0;
            const bool checked = storage_->GetIntegrityCheck();
            if (!sink.Finish(checked ? &checksum_ : nullptr)) RaiseIntegrityErrors(*this);
            if (!sink.Spilled()) return 0;
            spill.seek(0, 0);
            return UnpackSealedStream(scope->Key, binding, spill, limited);
        });
        const int32_t produced = destination.GetPosition() - q;
        if (produced != unpackedSize_) RaiseSizeMismatch(*this, produced);
        return produced;
    }
    // The packed bytes are checked whole before any of them is unpacked; a
    // small stream is held in memory for that, a large one in a file.
    std::unique_ptr<TMyStream> packed;
    TMyMemoryStream *memory = nullptr;
    const int32_t stored = GetStoredSize();
    if (stored >= 0 && stored <= kPackedInMemory) {
        auto m = std::make_unique<TMyMemoryStream>();
        m->Reserve(stored);
        memory = m.get();
        packed = std::move(m);
    } else {
        packed = std::make_unique<TMyAnonymousFile>();
    }
    const int32_t copied = CopyTo(*packed);
    int32_t q = destination.GetPosition();
    if (copied > 0 && memory && packMethod_ == 0 && unpackedSize_ >= 0 &&
        unpackedSize_ <= kUnpackedInMemory) {
        // In memory the stream is unpacked in one step, at most to its recorded size.
        std::unique_ptr<char[]> out(new char[size_t(std::max(unpackedSize_, 1))]);
        size_t produced = 0;
        const int status = TMyZlib::DecompressBuffer(memory->Memory(), size_t(copied), out.get(),
                                                     size_t(unpackedSize_), &produced);
        if (status == TMyZlib::StatusBufError) RaiseUnpackSize(*this);
        if (status != 0) RaiseUnpackFailure(*this, status);
        // Handed on in pieces, as the stream form does, so that a reader can stop early.
        constexpr size_t kPiece = 1024 * 1024;
        if (produced != size_t(unpackedSize_)) RaiseSizeMismatch(*this, int64_t(produced));
        for (size_t at = 0; at < produced; at += kPiece)
            destination.write(out.get() + at, int(std::min(kPiece, produced - at)));
        return destination.GetPosition() - q;
    }
    if (copied > 0) {
        packed->seek(0, 0);
        // A damaged or hostile entry may unpack to far more than it says:
        // nothing beyond its recorded size is written.
        TLimitedStream limited(destination, std::max<int64_t>(unpackedSize_, 0));
        CheckedUnpack(*this, limited, [&] {
            if (!scope) return UnpackStream(packMethod_, *packed, limited);
            const QbxCrypto::TBinding binding =
                QbxCrypto::ContentBinding(scope->Record, streamId_, unpackedSize_);
            // Every chunk is authenticated before anything is unpacked, as
            // the checksum is checked whole for the other methods: damage
            // found half-way must not leave the first half passed on. A
            // destination dropped on failure sees nothing partial anyway.
            if (!discardedOnFailure) {
                TDiscardSink discard;
                QbxCrypto::OpenStream(scope->Key, binding, *packed, discard);
                packed->seek(0, 0);
            }
            return UnpackSealedStream(scope->Key, binding, *packed, limited);
        });
    }
    const int32_t produced = destination.GetPosition() - q;
    if (produced != unpackedSize_) RaiseSizeMismatch(*this, produced);
    return produced;
}

int32_t TFileEntry::ExportTo(const char *path) const {
    auto decompress = [this](TMyStream &out, bool discardedOnFailure) {
        if (!storage_->GetProgress()) return DecompressTo(out, discardedOnFailure);
        TProgressStream watched(out, *storage_, unpackedSize_, *this,
                                "TFileEntry::ExportTo(const char* path)");
        return DecompressTo(watched, discardedOnFailure);
    };
    int32_t result;
    if (!ReplaceableTarget(path)) {
        // A device or pipe sees every byte at once: nothing unchecked goes there.
        TMyCreateFile out(path);
        result = decompress(out, false);
    } else {
        // The content goes to a new file beside the target, which replaces the
        // target only once it is complete and passed its checks: a failed
        // export leaves an existing file as it was, and no new one.
        TMyReplaceFile out(path);
        result = decompress(out, true);
        out.Commit();
    }
    MyTools::SetFileModifyTime(path, modifyTime_);
    return result;
}

namespace {
struct TReadStopped {};

// Hands every write to the reader's callback; the stream's size is what went
// through. A callback that says stop ends the read at once.
class TCallbackSink : public TMyStream {
  public:
    TCallbackSink(ReadContentCallback callback, intptr_t user) : callback_(callback), user_(user) {}
    const char *GetName() const override { return "read callback"; }
    int _read(void *, int) override { return 0; }
    int _write(const void *buffer, int length) override {
        if (length < 1) return 0;
        const bool more = callback_(buffer, length, user_);
        passed_ += length;
        if (!more) throw TReadStopped();
        return length;
    }
    int _SetSize(int size) override { return size == passed_ ? size : -1; }
    int seek(int offset, int origin) override {
        if (origin == 0) return offset == passed_ ? passed_ : -1;
        return offset == 0 ? passed_ : -1;
    }
    int32_t Passed() const { return passed_; }

  private:
    ReadContentCallback callback_;
    intptr_t user_;
    int32_t passed_ = 0;
};
} // namespace

int32_t TFileEntry::ReadContent(ReadContentCallback callback, intptr_t user) const {
    if (!callback) return -1;
    if (streamId_ < 0) return 0; // never given content: empty
    TCallbackSink sink(callback, user);
    try {
        return DecompressTo(sink);
    } catch (const TReadStopped &) {
        return sink.Passed();
    }
}

std::unique_ptr<TMyStream> TFileEntry::NewTransitBuffer() const {
    if (unpackedSize_ >= 0 && unpackedSize_ <= kTransitInMemory)
        return std::make_unique<TWipedBuffer>(unpackedSize_);
    return std::make_unique<TMyAnonymousFile>();
}

int32_t TFileEntry::CopyContentFrom(const TFileEntry *other) {
    if (!other || other == this) return 0;
    TBeginUpdate_StructStorage guard(*storage_);
    const std::unique_ptr<TMyStream> temp = other->NewTransitBuffer();
    other->DecompressTo(*temp);
    temp->seek(0, 0);
    int32_t result = StoreFrom(*temp);
    modifyTime_ = other->GetModifyTime();
    return result;
}

int32_t TStructStorage::UpdateFileByTime(const char *path, const char *outsidePath) {
    TFileEntry *file = _FindFile(path, false);
    if (!file) return -1;
    TFileTime t = 0;
    MyTools::GetFileModifyTime(t, outsidePath);
    if (t == file->GetModifyTime()) return -2;
    return ImportFile(path, outsidePath, true);
}
