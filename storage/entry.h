// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The folder tree of a document: _TEntryBase with its two kinds, TFolderEntry
// and TFileEntry. Record layouts are described in doc/file-format.md.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "callbacks.h"
#include "containers.h"
#include "my_string.h"
#include "my_tools.h"

class TMyStream;
class TStructStorage;
class TFolderEntry;
struct TScopeKey;
struct TLockedBranch;
namespace QbxCrypto {
struct TKdfParams;
}

// An entry's name: up to 15 bytes (four hex digits, a note's name) held in
// place, longer ones on the heap.
class TEntryName {
  public:
    TEntryName() {
        small_[0] = 0;
        small_[kSize - 1] = 0;
    }
    explicit TEntryName(const char *text) : TEntryName() { Assign(text); }
    ~TEntryName() { Free(); }
    TEntryName(const TEntryName &) = delete;
    TEntryName &operator=(const TEntryName &) = delete;
    TEntryName &operator=(const char *text) {
        Assign(text);
        return *this;
    }
    const char *c_str() const { return OnHeap() ? heap_ : small_; }

  private:
    static constexpr int kSize = 16;
    bool OnHeap() const { return small_[kSize - 1] != 0; }
    void Free();
    void Assign(const char *text);
    // small_[15] is 0 for a text in place (its terminator or padding), 1 when
    // heap_ holds it.
    union {
        char small_[kSize];
        char *heap_;
    };
};

// An entry's extras: up to two values in place, more in an array of their own.
class TEntryExtras {
  public:
    TEntryExtras() = default;
    ~TEntryExtras() { Release(); }
    TEntryExtras(const TEntryExtras &) = delete;
    TEntryExtras &operator=(const TEntryExtras &other);
    int size() const { return count_; }
    int32_t *data() { return cap_ > kInPlace ? heap_ : small_; }
    const int32_t *data() const { return cap_ > kInPlace ? heap_ : small_; }
    const int32_t *begin() const { return data(); }
    const int32_t *end() const { return data() + count_; }
    int32_t &operator[](int i) { return data()[i]; }
    int32_t operator[](int i) const { return data()[i]; }
    void Insert(int index, int32_t value);
    void EraseAt(int index);
    void Clear() { count_ = 0; }
    void Reserve(int n);

  private:
    static constexpr int kInPlace = 2;
    void Release();
    union {
        int32_t small_[kInPlace] = {0, 0};
        int32_t *heap_;
    };
    int32_t count_ = 0;
    int32_t cap_ = kInPlace;
};

// A folder's children of one kind, owned by it: a single child is held in
// place, more in an array that grows by doubling.
template <class T> class TChildList {
  public:
    TChildList() = default;
    ~TChildList() {
        for (int i = 0; i < count_; ++i)
            delete Data()[i];
        Release();
    }
    TChildList(const TChildList &) = delete;
    TChildList &operator=(const TChildList &) = delete;

    int Count() const { return count_; }
    T *Get(int index) const { return index < 0 || index >= count_ ? nullptr : Data()[index]; }
    T *operator[](int index) const { return Get(index); }
    // Room for n children in all.
    void Reserve(int n) {
        if (n <= Capacity()) return;
        T **grown = new T *[size_t(n)];
        std::copy(Data(), Data() + count_, grown);
        if (cap_) delete[] many_;
        many_ = grown;
        cap_ = n;
    }
    void Insert(int index, T *child) {
        if (count_ == Capacity()) Reserve(count_ < 2 ? 2 : count_ * 2);
        index = std::clamp(index, 0, count_);
        T **d = Data();
        std::copy_backward(d + index, d + count_, d + count_ + 1);
        d[index] = child;
        ++count_;
    }
    void Append(T *child) { Insert(count_, child); }
    bool Remove(int index, bool destroy) {
        if (index < 0 || index >= count_) return false;
        T **d = Data();
        T *p = d[index];
        std::copy(d + index + 1, d + count_, d + index);
        d[--count_] = nullptr;
        if (destroy) delete p;
        return true;
    }
    void Move(int from, int to) {
        if (from < 0 || from >= count_) return;
        to = std::clamp(to, 0, count_ - 1);
        if (from == to) return;
        T **d = Data();
        T *v = d[from];
        if (from < to)
            std::copy(d + from + 1, d + to + 1, d + from);
        else
            std::copy_backward(d + to, d + from, d + from + 1);
        d[to] = v;
    }
    void Swap(int a, int b) {
        if (a < 0 || b < 0 || a >= count_ || b >= count_) return;
        std::swap(Data()[a], Data()[b]);
    }
    // Forgets every child without deleting it (the caller took them over).
    void Release() {
        if (cap_) delete[] many_;
        one_ = nullptr;
        cap_ = 0;
        count_ = 0;
    }

  private:
    int Capacity() const { return cap_ ? cap_ : 1; }
    T **Data() { return cap_ ? many_ : &one_; }
    T *const *Data() const { return cap_ ? many_ : &one_; }
    union {
        T *one_ = nullptr; // while cap_ is 0
        T **many_;
    };
    int32_t count_ = 0;
    int32_t cap_ = 0;
};

class _TEntryBase {
  public:
    // These are bit masks within attr_, so they combine: 6 means read-only and removed.
    static constexpr int32_t kAttrReadOnly = 2;
    static constexpr int32_t kAttrRemoved = 4;

    _TEntryBase(TStructStorage *storage, TFolderEntry *owner, const char *name);
    virtual ~_TEntryBase();
    // An entry is known to its owner by address, in a child list and in the name index; a copy
    // would be in neither.
    _TEntryBase(const _TEntryBase &) = delete;
    _TEntryBase &operator=(const _TEntryBase &) = delete;

    virtual bool IsFolder() const = 0;

    // The pointer belongs to the string member, so take a copy before a rename, as _SetName does
    // with the old name.
    const char *GetName() const { return name_.c_str(); }
    const char *GetHint() const { return hint_.c_str(); }
    int32_t GetAttr() const { return attr_; }
    int32_t GetAppAttr() const { return appattr_; }
    TFolderEntry *GetOwner() const { return owner_; }
    TStructStorage *GetStorage() const { return storage_; }
    int GetIndex() const;
    TFileTime GetCreateTime() const { return createTime_; }
    TFileTime GetModifyTime() const { return modifyTime_; }

    bool _SetName(const char *name);
    bool SetHint(const char *hint);
    bool SetAttr(int32_t attr);
    bool SetAppAttr(int32_t appattr);
    // Sets the creation (which 0) or the modification time, and nothing else.
    // Like an outside file's times, they may be set on an entry flagged
    // read-only; a locked or read-only document refuses.
    bool SetTime(int32_t which, TFileTime time);
    // ownFlag false: only the document's state counts, not the entry's own
    // read-only flag.
    void _CheckReadonly(bool ownFlag = true) const;
    bool IsRemoved() const { return (attr_ & kAttrRemoved) != 0; }
    void SetRemovedFlag(bool removed);
    void SetModifyTime(const TFileTime *time = nullptr);
    void SetCreateTime(TFileTime time) { createTime_ = time; }
    void CopyAttributesFrom(const _TEntryBase &other);

    // Recycle bin.
    bool MarkRemoved();
    bool Unremove();

    // Extras: application values, no protocol, reach the file with the next save.
    bool ExtraInsert(int index, int32_t value);
    bool ExtraAdd(int32_t value);
    bool ExtraSet(int index, int32_t value);
    int32_t ExtraGet(int index) const;
    bool ExtraDeleteValue(int32_t value);
    bool ExtraDeleteAt(int index);
    int ExtraCount() const { return extras_.size(); }

  protected:
    // A folder writes owner_ of the children it attaches. Protected access alone would not allow
    // that through a TFileEntry pointer, since the two kinds are siblings.
    friend class TFolderEntry;
    void _SaveCommon(TMyStream &stream) const;
    void _LoadCommon(TMyStream &stream);
    void _Changed(); // SetModified + CommitChange on the document

    TStructStorage *storage_;
    TFolderEntry *owner_;
    TEntryName name_;
    TMyString hint_;
    int32_t attr_ = 0;
    int32_t appattr_ = 0;
    TFileTime createTime_;
    TFileTime modifyTime_;
    TEntryExtras extras_; // most entries have none or one or two: no allocation then
};

class TFileEntry : public _TEntryBase {
  public:
    TFileEntry(TStructStorage *storage, TFolderEntry *owner, const char *name, int32_t packMethod,
               int32_t packLevel);
    ~TFileEntry() override;
    bool IsFolder() const override { return false; }

    int32_t GetStreamID() const { return streamId_; }
    int32_t GetPackMethod() const { return packMethod_; }
    int32_t GetPackLevel() const { return packLevel_; }
    int32_t GetUnpackedSize() const { return unpackedSize_; }
    uint32_t GetChecksum() const { return checksum_; }
    // Length of the stored bytes, which are the packed ones where packing is used; compare
    // GetUnpackedSize.
    int32_t GetStoredSize() const;

    // Content (stored, packed and guarded by a checksum).
    bool FreeContent();
    bool CheckIntegrity() const;
    int32_t StoreStream(TMyStream &stream);
    int32_t StoreFrom(TMyStream &source);
    int32_t ImportFrom(const char *path);
    int32_t CopyTo(TMyStream &destination) const;
    // discardedOnFailure: the caller drops destination whole unless the call
    // returns (a file replaced only when complete), so sealed content may be
    // opened in one pass; otherwise it is authenticated whole first.
    int32_t DecompressTo(TMyStream &destination, bool discardedOnFailure = false) const;
    int32_t ExportTo(const char *path) const;
    // Passes the unpacked content to callback in pieces, in order; -> bytes
    // passed (fewer when the callback stopped), -1 without a callback.
    int32_t ReadContent(ReadContentCallback callback, intptr_t user) const;
    int32_t CopyContentFrom(const TFileEntry *other);
    // A stream for this file's unpacked content on its way into another entry.
    // Up to 64 MiB it is memory, wiped when it goes, so that the plaintext of a
    // sealed content moved or copied over an encrypted branch's border reaches
    // no temporary file; a bigger content goes through an unnamed one.
    std::unique_ptr<TMyStream> NewTransitBuffer() const;

    void Save(TMyStream &stream) const;
    void Load(TMyStream &stream);

    // The key of the innermost encrypted scope holding the file, or null.
    // Content stored while there is one is sealed with it (pack method 256),
    // whatever method the file had; the method it had packs inside.
    const TScopeKey *ScopeKey() const;
    // The document was converted: the same chain id holds the content in
    // another stored form (sealed or opened), with this method and checksum.
    void _Reformed(int32_t method, uint32_t checksum) {
        packMethod_ = method;
        checksum_ = checksum;
    }
    // Takes other's stored content (its chain, form and checksum) in place of
    // its own, whose chain is freed; other is left without content. The
    // file's times stay. Cannot fail.
    void _AdoptContent(TFileEntry &other);

  private:
    // Stores stream as the content; firstId, when not -1, is the reserved id
    // the chain gets.
    int32_t _StoreStream(TMyStream &stream, int32_t firstId);
    int32_t _StoreSealed(TMyStream &source, const TScopeKey &scope, int32_t innerMethod);

    // Negative means the file has no content, and the checksum is then 0.
    int32_t streamId_ = -1;
    // 0 and 255 go through the packer and -1 is stored as it is; DecompressTo refuses other
    // values.
    int32_t packMethod_;
    int32_t packLevel_;
    // Length before packing, which also limits what unpacking may write: 1000 bytes packed into
    // 400 keep 1000 here, while GetStoredSize gives 400.
    int32_t unpackedSize_ = 0;
    // Covers the stored, packed bytes, so damage is noticed before anything is unpacked.
    uint32_t checksum_ = 0;
};

class TFolderEntry : public _TEntryBase {
  public:
    TFolderEntry(TStructStorage *storage, TFolderEntry *owner, const char *name);
    ~TFolderEntry() override;
    bool IsFolder() const override { return true; }

    uint32_t GetPwdHash() const { return pwdHash_; }
    bool IsUnlocked() const { return unlocked_; }

    // The content key of the branch this folder heads, while the document is
    // open; files below it (up to a folder with a key of its own) are sealed
    // with it. Saved (as an encrypted branch) only while
    // TStructStorage::EncryptedBranches is on. Not for the root folder, whose
    // key is the document's (TStructStorage sets it).
    void SetScopeKey(std::unique_ptr<TScopeKey> key);
    const TScopeKey *GetScopeKey() const { return scopeKey_.get(); }
    // This folder's key or the nearest one above it; null when none.
    const TScopeKey *EffectiveScopeKey() const;
    // An encrypted branch as read from the file, its password not given yet:
    // it shows no children, takes none and is saved back byte for byte. Read
    // and written only while TStructStorage::EncryptedBranches is on.
    bool IsLockedBranch() const { return lockedBranch_ != nullptr; }
    bool IsEncryptedBranch() const { return scopeKey_ || lockedBranch_; }
    // True when this folder or one below it is a locked branch.
    bool HoldsLockedBranch() const;
    // Opens a locked branch: its children are read from the sealed bytes. A
    // wrong password or damage raises and leaves the branch locked.
    void UnlockBranch(const char *password, size_t length);
    // Raises "TQbxCrypto.DamagedKeyRecord" for a locked branch whose key
    // record did not parse when it was read.
    void _CheckKeyRecord() const;
    // An open encrypted branch's content key wrapped under a new password;
    // the new key record is written with the next save.
    void ChangeBranchPassword(const char *password, size_t length,
                              const QbxCrypto::TKdfParams &params);

    // Children.
    int GetFileCount(int32_t filter = -1) const;
    int GetFolderCount(int32_t filter = -1) const;
    int IndexOfFile(const char *name) const;
    int IndexOfFolder(const char *name) const;
    int IndexOfFileEntry(const TFileEntry *file) const;
    int IndexOfFolderEntry(const TFolderEntry *folder) const;
    bool EntryExists(const char *name) const;
    // The index counts files only; folders have a numbering of their own in FolderAt.
    TFileEntry *FileAt(int index) const { return files_.Get(index); }
    TFolderEntry *FolderAt(int index) const { return folders_.Get(index); }
    void FullPath(std::string &out) const;
    std::string FullPath() const;
    bool IsSelfOrBelow(const TFolderEntry *ancestor) const;

    // Tree operations.
    TFolderEntry *NewFolder(const char *name);
    TFileEntry *NewFile(const char *name);
    TFileEntry *GetFileByName(const char *name, bool create);
    TFolderEntry *GetFolderByName(const char *name, bool create, GetPasswdCallback callback);
    TFolderEntry *GetFolderAt(int index, GetPasswdCallback callback);
    bool DeleteFile(int index);
    bool DeleteFolder(int index);
    void Purge(bool recursive);
    int MoveChild(_TEntryBase *entry, int index);
    _TEntryBase *MoveTo(_TEntryBase *entry, TFolderEntry *destination, int index, int32_t options,
                        GetPasswdCallback callback);
    _TEntryBase *CopyTo(_TEntryBase *entry, TFolderEntry *destination, int index, int32_t options,
                        GetPasswdCallback callback);
    // The files whose contents a move of entry takes over the border of its
    // encrypted scope (not those of a branch with a key of its own), and one
    // file's content stored anew for destination's scope, in a chain of its own.
    static std::vector<TFileEntry *> _ContentsOfScope(_TEntryBase *entry);
    // A copy of an encrypted branch is one too: its folder takes the source's
    // key and key record (sealed streams are bound to their own chains, so
    // the two branches share the key safely), before anything is copied in.
    void _TakeScopeOf(const TFolderEntry &source);
    std::unique_ptr<TFileEntry> _StoredFor(const TFileEntry &file, TFolderEntry *destination);
    _TEntryBase *_CopyFileTo(TFileEntry *file, TFolderEntry *destination, int index,
                             int32_t options, GetPasswdCallback callback);
    _TEntryBase *_CopyFolderTo(TFolderEntry *folder, TFolderEntry *destination, int index,
                               int32_t options, GetPasswdCallback callback);
    bool CopyContents(TFolderEntry *destination, int32_t options, GetPasswdCallback callback);
    void CheckPasswd(GetPasswdCallback callback);
    void _CheckPasswd(const char *password);
    bool SetPasswd(const char *password);
    int SortByHint(bool ascending, bool caseSensitive, bool recursive);
    int SortByCreateTime(bool ascending, bool recursive);
    int SortByModifyTime(bool ascending, bool recursive);
    bool EnumChildren(EnumEntriesCallback callback, bool recursive, intptr_t user) const;
    bool MakeUniqueName(std::string &out) const;

    // Tree statistics for the header.
    void CountTree(int32_t &folders, int32_t &files, int32_t &removedFolders,
                   int32_t &removedFiles) const;

    void Save(TMyStream &stream) const;
    // Callers leave depth at 0; it grows with each nested folder so that the recursion can be
    // limited.
    void Load(TMyStream &stream, int depth = 0);

  private:
    friend class _TEntryBase;
    friend class TStructStorage;
    // Children lists are changed only through these, which keep the name index.
    void _AttachFile(TFileEntry *file, int index);
    void _AttachFolder(TFolderEntry *folder, int index);
    void _Detach(_TEntryBase *entry, bool destroy, int index = -1); // index: where it is, if known
    void _Renamed(_TEntryBase *entry, const std::string &oldName);
    _TEntryBase *_FindChild(const char *name, int kind) const; // kind: 0 file, 1 folder, -1 any
    void _ResolveClash(std::string &name, int32_t options, GetPasswdCallback callback);
    void _CheckNotSelfCopy(const TFolderEntry *destination, const char *where) const;
    void _DeleteTree();
    void _SaveChildren(TMyStream &stream) const;
    void _LoadChildren(TMyStream &stream, int depth);
    void _CheckNotLocked(const char *where) const;
    int _Sort(int (*compare)(const TFolderEntry *, const TFolderEntry *, bool, bool),
              bool ascending, bool caseSensitive, bool recursive);

    bool unlocked_ = false;
    uint32_t pwdHash_ = 0;
    // Most folders hold one file (the note) and no or few subfolders.
    TChildList<TFolderEntry> folders_;
    TChildList<TFileEntry> files_;
    // Folded name -> children of that name, so wide folders stay fast; made on
    // the first search of a wide folder, then kept up to date.
    using TNameIndex = std::unordered_multimap<std::string, _TEntryBase *>;
    mutable std::unique_ptr<TNameIndex> names_;
    TNameIndex *_NameIndex() const;
    std::unique_ptr<TScopeKey> scopeKey_;
    std::unique_ptr<TLockedBranch> lockedBranch_;
};

std::string MyFoldName(const char *name);
uint32_t PasswordHash(const char *text);
