// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Whole-document operations: passwords, lock, mirror, optimize for size.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "entry.h"
#include "file_stream.h"
#include "my_exception.h"
#include "my_tools.h"
#include "pack_bridge.h"
#include "scope_key.h"
#include "struct_storage.h"

uint32_t PasswordHash(const char *text) {
    if (!text || !*text) return 0;
    // Slows down guessing.
    MyTools::WaitMilliseconds(600);
    uint32_t a = MyTools::ChecksumOfString(text);
    char suffix[16];
    snprintf(suffix, sizeof suffix, "0x%08x", a);
    std::string joined = std::string(text) + suffix;
    uint32_t h = MyTools::ChecksumOfString(joined.c_str());
    // Do not leave the password in freed memory longer than needed.
    volatile char *p = joined.data();
    for (size_t i = 0; i < joined.size(); ++i)
        p[i] = 0;
    return h;
}

bool TStructStorage::SetPasswd(const char *text) {
    _CheckReadonly();
    // An encrypted document's password is its key's (ChangeEncryptionPassword);
    // a fast hash beside it would give the password away.
    if (IsEncrypted()) _RaiseEncryptedUnsupported("TStructStorage::SetPasswd()");
    uint32_t h = PasswordHash(text);
    if (h != PwdHash) {
        PwdHash = h;
        SetModified();
    }
    return true;
}

bool TStructStorage::lock(const char *text) {
    if (ReadOnly)
        throw EMyLocaleException(
            "TStructStorage::LockReadOnlyFileErr", "The file is readonly and can not be locked.",
            "TStructStorage::lock()", nullptr,
            "To lock the file, You should reopen it without readonly attribute.");
    if (Locked)
        throw EMyLocaleException(
            "TStructStorage::AlreadyLockErr", "The file has already been locked.",
            "TStructStorage::lock()", nullptr,
            "You should not lock the file twice or more. \nIf you want to relock, "
            "please unlock the file first and then relock it .");
    if (!text || !*text)
        throw EMyLocaleException("TStructStorage::LockPwdEmptyErr",
                                 "An empty password can not be used to lock the file.",
                                 "TStructStorage::lock()", nullptr, nullptr);
    LockPwdHash = PasswordHash(text);
    Locked = true;
    update();
    return true;
}

bool TStructStorage::unlock(const char *text) {
    if (ReadOnly)
        throw EMyLocaleException(
            "TStructStorage::UnlockReadOnlyFileErr",
            "The file is readonly and can not be unlocked.", "TStructStorage::unlock()", nullptr,
            "To unlock the file, You should reopen it without readonly attribute.");
    if (!Locked)
        throw EMyLocaleException("TStructStorage::NotLockedAtAllErr",
                                 "The file has not ever been locked.", "TStructStorage::unlock()",
                                 nullptr, nullptr);
    if (PasswordHash(text) != LockPwdHash) {
        std::string params = "QbxFile = " + StorageName;
        throw EMyLocaleException(
            "TStructStorage.IncorrectUnlockPasswd", "Incorrect unlock password !",
            "TStructStorage::unlock()", params.c_str(),
            "The password is case sensitive, please check the 'CapsLock' key status.");
    }
    LockPwdHash = 0;
    Locked = false;
    SetModified();
    return true;
}

int32_t TStructStorage::MakeMirrorStream(TMyStream &destination) {
    int32_t size = Stream->GetSize();
    if (!destination.TryExpand(size)) {
        std::string params = "RequiredSpace = " + std::to_string(size) +
                             "\nCurStreamSize = " + std::to_string(destination.GetSize()) +
                             "\nSrcFile = " + StorageName + "\nDestFile = " + destination.GetName();
        throw EMyLocaleException(
            "TStructStorage.MirrorOutOfStorageCapacity",
            "Out of storage capacity while making mirror.\nAlso maybe network "
            "connection errors, or other file I/O errors !",
            "TStructStorage::MakeMirrorStream()", params.c_str(),
            "To ensure your information backuped stably & safely, a reliable hard "
            "disk with enough free space is very necessary.");
    }
    int32_t pos = Stream->GetPosition();
    int32_t copied;
    try {
        Stream->seek(0, 0);
        copied = destination.CopyFrom(*Stream, -1);
    } catch (...) {
        Stream->seek(pos, 0);
        throw;
    }
    Stream->seek(pos, 0);
    return copied;
}

int32_t TStructStorage::MakeMirror(const char *path) {
    if (!path || !*path) return -1;
    TMyCreateFile out(path);
    int32_t copied = MakeMirrorStream(out);
    // TryExpand grew the file ahead of the copy; the mirror ends where the copy did.
    out.SetSize(copied);
    return copied;
}

namespace {
[[noreturn]] void RaiseOptimizeErr(int32_t moved) {
    std::string params = "MovedBlocks = " + std::to_string(moved);
    throw EMyLocaleException(
        "TStructStorage.OptimizeForSizeErr", "Fatal error detected in optimization procedure !",
        "TStructStorage::OptimizeForSize()", params.c_str(),
        "It's terrible ! The package file maybe was corrupted. If so, what you "
        "can do is retrieving data from a backup.");
}

// Copies length bytes at from in source to the position of destination.
void CopyRange(TMyStream &source, int32_t from, int32_t length, TMyStream &destination,
               std::vector<char> &buffer) {
    source.seek(from, 0);
    while (length > 0) {
        int32_t n = std::min<int32_t>(length, int32_t(buffer.size()));
        source.read(buffer.data(), n);
        destination.write(buffer.data(), n);
        length -= n;
    }
}
// Starts writing the copy to the disk while it is still being made, so the
// sync before the rename has little left to wait for.
class TWriteback {
  public:
    explicit TWriteback(TMyStream *out) : file_(dynamic_cast<TMyFileStream *>(out)) {}
    void Written(int32_t end) {
        if (!file_ || end - started_ < kStep) return;
        sync_file_range(file_->Handle(), started_, end - started_, SYNC_FILE_RANGE_WRITE);
        started_ = end;
    }

  private:
    static constexpr int32_t kStep = 8 << 20;
    TMyFileStream *file_;
    int32_t started_ = 0;
};
} // namespace

// The compacted document is written as a whole into a new stream (a new file
// beside the old one), complete with FAT and header, synced, and only then put
// in the old one's place: whenever the process dies, the file on disk is the
// old document or the optimized one. Used blocks keep their ids and order and
// close up; after a stop from the callback the blocks not reached keep their
// offsets, behind one idle block that holds the space gained.
// The last steps of a rewrite into out, a replacement whose contents end at
// cursor: the FAT behind them, the header, one barrier, then out in the
// document's place and the state in memory as after a save.
void TStructStorage::_FinishReplacement(std::unique_ptr<TMyStream> &out, int32_t cursor) {
    TMyMemoryStream &fat = fatBuffer_;
    _SerializeFat(fat);
    const int32_t fatStart = cursor;
    const int32_t fatEnd = fatStart + fat.GetSize();
    out->seek(fatStart, 0);
    fat.seek(0, 0);
    out->CopyFrom(fat, -1);
    TQbxDocHeader h = _BuildHeader(fatStart, fatEnd);
    _WriteHeaderTo(*out, h);
    out->sync();
    _CommitReplacement(out);
    Storage.AddZeroIDBlock(fatStart, fatEnd);
    Storage.MarkSaved();
    header_ = h;
    protectEnd_ = fatEnd;
    Modified = false;
}

int32_t TStructStorage::OptimizeForSize(OptimizeCallback callback, intptr_t user) {
    if (ReadOnly) RaiseOptimizeErr(-1);
    const std::vector<TBlockIndexEntry> before = Storage.Snapshot();
    const int32_t idCount = Storage.IdCount();
    int32_t moved = 0;
    try {
        std::unique_ptr<TMyStream> out = _NewReplacement();
        TWriteback writeback(out.get());
        std::vector<char> buffer(256 * 1024);
        std::vector<TBlockIndexEntry> layout;
        const int32_t total = Storage.GetBlockCount();
        const int32_t base = _Base(); // an encrypted document's key record lies below it
        std::vector<char> zeros(size_t(base), 0);
        out->seek(0, 0);
        out->write(zeros.data(), base); // the header comes last
        int32_t cursor = base;
        uint8_t stop = 0;
        auto addIdle = [&](int32_t from, int32_t to) {
            if (!layout.empty() && layout.back().IsIdle) {
                layout.back().EndOffset = to;
                return;
            }
            TBlockIndexEntry idle;
            idle.ID = Storage._GetUniqueID();
            idle.StartOffset = from;
            idle.EndOffset = to;
            layout.push_back(idle);
        };
        for (int i = 0; i < total; ++i) {
            const TBlockIndexEntry e = *Storage.EntryAt(i);
            if (e.ID == 0) continue; // the FAT is written anew
            if (stop && cursor < e.StartOffset) {
                // Not reached: stays where it is.
                while (cursor < e.StartOffset) {
                    int32_t n = std::min<int32_t>(e.StartOffset - cursor, int32_t(buffer.size()));
                    std::fill_n(buffer.data(), n, 0);
                    out->write(buffer.data(), n);
                    cursor += n;
                }
                addIdle(layout.empty() ? base : layout.back().EndOffset, cursor);
            }
            if (e.IsIdle) {
                if (!stop) continue;
                CopyRange(*Stream, e.StartOffset, e.Size(), *out, buffer);
                addIdle(cursor, cursor + e.Size());
                cursor += e.Size();
                continue;
            }
            TBlockIndexEntry placed = e;
            placed.StartOffset = cursor;
            placed.EndOffset = cursor + e.Size();
            placed.Saved = false;
            CopyRange(*Stream, e.StartOffset, e.Size(), *out, buffer);
            writeback.Written(placed.EndOffset);
            layout.push_back(placed);
            cursor = placed.EndOffset;
            if (!stop && placed.StartOffset != e.StartOffset) {
                ++moved;
                if (callback) callback(total, moved, int32_t(layout.size()) - 1, user, &stop);
            }
        }
        if (!layout.empty() && layout.back().IsIdle) {
            cursor = layout.back().StartOffset;
            layout.pop_back();
            out->SetSize(cursor);
        }
        Storage.Restore(layout, Storage.IdCount());
        _FinishReplacement(out, cursor);
        _EraseIdle(false);
    } catch (...) {
        // The document on disk is the old one still; so is the index.
        Storage.Restore(before, idCount);
        RaiseOptimizeErr(-1);
    }
    return moved;
}

namespace {
// Passes writes on to a stream and keeps the stored checksum of what went by.
class TChecksumWriter : public TMyStream {
  public:
    explicit TChecksumWriter(TMyStream &to) : to_(to) {}
    const char *GetName() const override { return to_.GetName(); }
    int _read(void *, int) override { return 0; }
    int _write(const void *buffer, int length) override {
        const int n = to_._write(buffer, length);
        if (n > 0) sum_ = MyTools::ChecksumUpdate(sum_, buffer, size_t(n));
        return n;
    }
    int _SetSize(int) override { return -1; }
    int seek(int offset, int origin) override { return to_.seek(offset, origin); }
    uint32_t Sum() const { return sum_; }

  private:
    TMyStream &to_;
    uint32_t sum_ = 0;
};

void CollectFiles(TFolderEntry &root, std::vector<TFileEntry *> &out) {
    std::vector<TFolderEntry *> todo{&root};
    while (!todo.empty()) {
        TFolderEntry *f = todo.back();
        todo.pop_back();
        for (int i = 0; i < f->GetFileCount(); ++i)
            out.push_back(f->FileAt(i));
        for (int i = 0; i < f->GetFolderCount(); ++i)
            todo.push_back(f->FolderAt(i));
    }
}
} // namespace

int32_t TStructStorage::EncryptDocument(const char *password, size_t length,
                                        const QbxCrypto::TKdfParams &params) {
    const char *where = "TStructStorage::EncryptDocument()";
    _CheckReadonly();
    if (IsEncrypted()) _RaiseEncryptedUnsupported(where);
    auto scope = std::make_unique<TScopeKey>();
    scope->Record = QbxCrypto::CreateKeyRecord(password, length, params, scope->Key);
    return _Convert(Root, std::move(scope), 0, where);
}

int32_t TStructStorage::DecryptDocument(const char *keepPassword) {
    const char *where = "TStructStorage::DecryptDocument()";
    _CheckReadonly();
    if (!IsEncrypted()) _RaiseEncryptedUnsupported(where);
    return _Convert(Root, nullptr, PasswordHash(keepPassword), where);
}

int32_t TStructStorage::EncryptBranch(TFolderEntry *folder, const char *password, size_t length,
                                      const QbxCrypto::TKdfParams &params) {
    const char *where = "TStructStorage::EncryptBranch()";
    _CheckReadonly();
    _CheckBranch(folder, where);
    if (folder->IsEncryptedBranch()) _RaiseEncryptedUnsupported(where);
    auto scope = std::make_unique<TScopeKey>();
    scope->Record = QbxCrypto::CreateKeyRecord(password, length, params, scope->Key);
    return _Convert(*folder, std::move(scope), 0, where);
}

int32_t TStructStorage::DecryptBranch(TFolderEntry *folder, const char *keepPassword) {
    const char *where = "TStructStorage::DecryptBranch()";
    _CheckReadonly();
    _CheckBranch(folder, where);
    if (folder->IsLockedBranch()) folder->_CheckNotLocked(where);
    if (!folder->GetScopeKey()) _RaiseEncryptedUnsupported(where);
    return _Convert(*folder, nullptr, PasswordHash(keepPassword), where);
}

void TStructStorage::_CheckBranch(TFolderEntry *folder, const char *where) const {
    if (!EncryptedBranches || !folder || folder == &Root || folder->GetStorage() != this)
        _RaiseEncryptedUnsupported(where);
    // An access password still guards it: the caller has to give it first.
    if (folder->GetPwdHash() != 0 && !folder->IsUnlocked())
        throw EMyLocaleException("TFolderEntry.IncorrectPasswd", "Incorrect folder password !",
                                 where, nullptr, "Enter the folder with its password first.");
}

namespace {
// The kind (inner pack method) a sealed stream names in its header; the
// opening checks it against the authenticated header.
int32_t SealedKind(TMyStream &sealed) {
    int32_t kind = -1;
    sealed.seek(4, 0);
    if (sealed.read(&kind, 4) != 4) kind = -1;
    sealed.seek(0, 0);
    return kind;
}
} // namespace

int32_t TStructStorage::_Convert(TFolderEntry &target, std::unique_ptr<TScopeKey> scope,
                                 uint32_t newPwdHash, const char *where) {
    // A locked branch's chains are not known file by file.
    Root._CheckNotLocked(where);
    const bool document = &target == &Root;
    const bool encrypting = scope != nullptr;
    // The key the files of target's scope are sealed with afterwards.
    const TScopeKey *newScope =
        encrypting ? scope.get() : (document ? nullptr : target.GetOwner()->EffectiveScopeKey());
    const std::vector<TBlockIndexEntry> before = Storage.Snapshot();
    const int32_t idCount = Storage.IdCount();
    const int32_t oldBase = _Base();
    const uint32_t oldPwdHash = document ? PwdHash : target.pwdHash_;
    std::vector<TFileEntry *> files;
    CollectFiles(Root, files);
    // A file changes its key when target is the nearest folder with a key of
    // its own above it, once target has the new one.
    auto changes = [&target](const TFileEntry *f) {
        for (const TFolderEntry *d = f->GetOwner(); d; d = d->GetOwner()) {
            if (d == &target) return true;
            if (d->GetScopeKey()) return false;
        }
        return false;
    };
    struct TForm {
        TFileEntry *file;
        int32_t method;
        uint32_t checksum;
    };
    std::vector<TForm> oldForms, newForms;
    std::unique_ptr<TScopeKey> oldKey;
    int32_t converted = 0;
    try {
        std::unique_ptr<TMyStream> out = _NewReplacement();
        TWriteback writeback(out.get());
        const int32_t base = !document    ? oldBase
                             : encrypting ? TQbxDocHeader::kEncryptedBase
                                          : TQbxDocHeader::kSize;
        std::vector<char> zeros(size_t(base), 0);
        out->seek(0, 0);
        out->write(zeros.data(), base); // the header comes last
        int32_t cursor = base;
        std::vector<TBlockIndexEntry> layout;
        // Every chain a visible file names is written anew, in the file's
        // form before or after; no other chain exists (no branch is locked).
        for (TFileEntry *f : files) {
            const int32_t id = f->GetStreamID();
            if (id < 0) continue;
            out->seek(cursor, 0);
            TChecksumWriter counted(*out);
            uint32_t sum = 0;
            int32_t method = f->GetPackMethod();
            const TScopeKey *oldScope = f->ScopeKey();
            const bool reformed = changes(f);
            if (!reformed) {
                // Sealed with the key of a branch of its own (or plain
                // outside target): its stored bytes stay as they are.
                if (!Storage.ReadStream(id, counted, &sum)) MyInternalFailure("chain vanished");
            } else if (!oldScope) {
                // The stored stream, packed as it is, becomes the sealed plaintext.
                QbxCrypto::TSealWriter sealed(
                    newScope->Key, method,
                    QbxCrypto::ContentBinding(newScope->Record, id, f->GetUnpackedSize()), counted);
                if (!Storage.ReadStream(id, sealed, &sum)) MyInternalFailure("chain vanished");
                sealed.Finish();
                method = kSealedPackMethod;
            } else {
                if (method != kSealedPackMethod)
                    MyInternalFailure("plain content in a sealed scope");
                TMyAnonymousFile stored; // the sealed bytes: no plaintext goes there
                if (!Storage.ReadStream(id, stored, &sum)) MyInternalFailure("chain vanished");
                stored.seek(0, 0);
                const QbxCrypto::TBinding binding =
                    QbxCrypto::ContentBinding(oldScope->Record, id, f->GetUnpackedSize());
                if (newScope) {
                    // From one key to another: opened straight into the new seal.
                    const int32_t kind = SealedKind(stored);
                    QbxCrypto::TSealWriter sealed(
                        newScope->Key, kind,
                        QbxCrypto::ContentBinding(newScope->Record, id, f->GetUnpackedSize()),
                        counted);
                    method = QbxCrypto::OpenStream(oldScope->Key, binding, stored, sealed, kind);
                    sealed.Finish();
                } else {
                    method = QbxCrypto::OpenStream(oldScope->Key, binding, stored, counted);
                }
                if (method != -1 && method != 0 && method != 255)
                    MyInternalFailure("unknown inner method");
                if (newScope) method = kSealedPackMethod;
            }
            // Damaged content is not carried into the new form as if it were sound.
            if (GetIntegrityCheck() && sum != f->GetChecksum()) {
                std::string params = std::string("FileName = ") + f->GetName();
                throw EMyLocaleException("TFileEntry.ChkIntegrityErrors",
                                         "Check file integrity errors!", where, params.c_str(),
                                         "A stored file is damaged; nothing was converted.");
            }
            const int32_t end = out->GetPosition();
            TBlockIndexEntry e;
            e.IsIdle = 0;
            e.ID = id;
            e.StartOffset = cursor;
            e.EndOffset = end;
            layout.push_back(e);
            cursor = end;
            writeback.Written(cursor);
            oldForms.push_back({f, f->GetPackMethod(), f->GetChecksum()});
            newForms.push_back({f, method, counted.Sum()});
            if (reformed) ++converted;
        }
        // The new state in memory: index, forms, key, password.
        Storage.Restore({}, Storage.IdCount());
        Storage.SetBaseOffset(base);
        Storage.Restore(layout, Storage.IdCount());
        for (const TForm &n : newForms)
            n.file->_Reformed(n.method, n.checksum);
        oldKey = encrypting ? nullptr : std::move(target.scopeKey_);
        if (encrypting) target.scopeKey_ = std::move(scope);
        if (document) {
            PwdHash = newPwdHash;
        } else {
            target.pwdHash_ = newPwdHash;
            target.unlocked_ = true;
        }
        _FinishReplacement(out, cursor);
    } catch (...) {
        // The document on disk is the old one still; so is everything in memory.
        for (const TForm &o : oldForms)
            o.file->_Reformed(o.method, o.checksum);
        if (encrypting)
            target.scopeKey_ = nullptr;
        else if (oldKey)
            target.scopeKey_ = std::move(oldKey);
        if (document)
            PwdHash = oldPwdHash;
        else
            target.pwdHash_ = oldPwdHash;
        Storage.Restore({}, idCount);
        Storage.SetBaseOffset(oldBase);
        Storage.Restore(before, idCount);
        throw;
    }
    return converted;
}
