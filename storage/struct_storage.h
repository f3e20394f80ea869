// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// TStructStorage: a document container. Header, block area and FAT, see
// doc/file-format.md:
//
//   0 .. 127          document header
//   128 .. data end   blocks of the block store
//   FatStart..FatEnd  FAT: mark, block index, mark, root folder record, mark
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "callbacks.h"
#include "entry.h"
#include "file_stream.h"
#include "linear_storage.h"
#include "qbx_crypto.h"

class TMyStream;

// Raises "MyStructStorage.MeetLaterVerStream" for a record version other than 1.
[[noreturn]] void MyStructStorageLaterVersion(uint8_t version);

struct TQbxDocHeader {
    static constexpr int32_t kDocHeaderID = 20010101;
    static constexpr int32_t kSize = 128;
    // An encrypted document: header, key record, then the blocks.
    static constexpr int32_t kEncryptedBase = 256;

    int32_t DocHeaderID = 0;
    uint8_t Version = 1;      // 2: encrypted document
    uint8_t EncryptFlags = 0; // byte 62; 1 in an encrypted document
    int32_t BaseOffset = 128;
    int32_t FatStart = -1;
    int32_t FatEnd = -1;
    int32_t DefPackMethod = 0;
    int32_t DefPackLevel = 6;
    uint32_t PwdHash = 0;
    uint8_t Locked = 0;
    uint32_t LockPwdHash = 0;
    int32_t BlockCount = -1;
    int32_t TotalSize = -1;
    int32_t FragmentSize = -1;
    int32_t FolderCount = -1;
    int32_t FileCount = -1;
    int32_t RemovedFolderCount = -1;
    int32_t RemovedFileCount = -1;

    // acceptEncrypted: version 2 is read, not refused as a later format.
    void _LoadFromStream(TMyStream &stream, const char *fileName, bool acceptEncrypted = false);
    void _SaveToStream(TMyStream &stream) const;
    // Raises unless the callback's answer hashes to PwdHash.
    void CheckPasswd(GetPasswdCallback callback, const char *fileName) const;
};

class TStructStorage {
  public:
    static constexpr int32_t kFatMark = 20010208;

    TStructStorage(TMyStream *stream, bool readOnly, GetPasswdCallback callback, const char *name);
    virtual ~TStructStorage();
    TStructStorage(const TStructStorage &) = delete;
    TStructStorage &operator=(const TStructStorage &) = delete;

    // Reads header and FAT from the stream (positioned anywhere).
    void Load();
    void update();
    void flush();
    void CommitChange();
    void SetModified() { Modified = true; }

    bool IsReadOnly() const { return ReadOnly; }
    bool IsLocked() const { return Locked; }
    bool IsModified() const { return Modified; }
    bool IsBuffered() const { return Buffered; }
    void SetBuffered(bool buffered) { Buffered = buffered; }
    bool GetIntegrityCheck() const { return IntegrityCheck; }
    void SetIntegrityCheck(bool on) { IntegrityCheck = on; }
    uint32_t GetPwdHash() const { return PwdHash; }
    int32_t GetDefPackMethod() const { return DefPackMethod; }
    int32_t GetDefPackLevel() const { return DefPackLevel; }
    bool SetDefPackMethod(int32_t method);
    bool SetDefPackLevel(int32_t level);
    void _CheckReadonly() const;
    GetPasswdCallback GetPasswdCB() const { return GetPasswd; }
    // Told how far the content of an import or export has gone; its answer 0
    // stops the call ("QBX.Stopped"), which then undoes what it did.
    void SetProgress(ProgressCallback callback, intptr_t user) {
        Progress = callback;
        ProgressUser = user;
    }
    ProgressCallback GetProgress() const { return Progress; }
    intptr_t GetProgressUser() const { return ProgressUser; }
    const char *GetStorageName() const { return StorageName.c_str(); }

    TFolderEntry *_FindFolder(const char *path, bool create);
    TFileEntry *_FindFile(const char *path, bool create);
    bool PathExists(const char *path);
    // Resolves without password checks and never creates (enumeration).
    TFolderEntry *_FindFolderNoCheck(const char *path);
    _TEntryBase *move(const char *source, const char *destination, int index, int32_t options);
    _TEntryBase *copy(const char *source, const char *destination, int index, int32_t options);
    bool EnumEntries(const char *path, EnumEntriesCallback callback, bool recursive, intptr_t user);
    int GetFileCount(const char *path, int32_t filter);
    int GetFolderCount(const char *path, int32_t filter);
    int32_t UpdateFileByTime(const char *path, const char *outsidePath);
    // Stores the outside file as the file at path, making missing folders; an
    // existing file goes to the recycle bin first (its hint kept with
    // keepHint). A failure leaves the tree as it was: no new entry or folder,
    // the old file in place under its name. Returns the bytes stored.
    int32_t ImportFile(const char *path, const char *outsidePath, bool keepHint = false);

    // Encrypted documents (header version 2, doc/file-format.md
    // "Encryption") are read. Tests turn it off to act as a library from
    // before encryption, which refuses them as a later format.
    static bool EncryptedDocuments;
    // Encrypted branches (folder record version 2) are read and written.
    // Tests turn it off to act as a library from before branch encryption:
    // a version 2 folder record is then refused as a later format and a
    // branch key held in memory is not saved.
    static bool EncryptedBranches;
    // Raises "TStructStorage.BadStreamLink" unless every visible file names
    // the first block of a chain of its own.
    void _CheckStreamLinks() const;
    bool IsEncrypted() const;
    // Turns a new, empty document into an encrypted one under password: a
    // new content key, its key record in front of the blocks, the FAT
    // sealed. Raises unless the document is writable and holds nothing.
    void EncryptNewDocument(const char *password, size_t length,
                            const QbxCrypto::TKdfParams &params);
    // The content key wrapped under a new password: only the header and the
    // key record are written (one write of 256 bytes, then a barrier).
    void ChangeEncryptionPassword(const char *password, size_t length,
                                  const QbxCrypto::TKdfParams &params);

    // Rewrites a plain document as an encrypted one under password, or an
    // encrypted one as a plain one (whose access password, if any, is
    // keepPassword), into a new file put in the old one's place as optimize
    // does: a kill at any point leaves the old or the new document. Every
    // content keeps its chain id and its packed form; it is sealed or opened,
    // never unpacked. A content whose checksum fails stops the conversion,
    // which then leaves everything as it was. Returns the contents converted.
    int32_t EncryptDocument(const char *password, size_t length,
                            const QbxCrypto::TKdfParams &params);
    int32_t DecryptDocument(const char *keepPassword);
    // Turns encryption of the branch folder heads on or off, rewriting the
    // document as optimize does (into a new file, synced, renamed over the
    // old): the files below it (up to a branch with a key of its own) are
    // sealed with a new branch key, or opened and given the key above. The
    // decrypted branch keeps keepPassword as an access password. Only while
    // EncryptedBranches is on; -> the number of contents converted.
    int32_t EncryptBranch(TFolderEntry *folder, const char *password, size_t length,
                          const QbxCrypto::TKdfParams &params);
    int32_t DecryptBranch(TFolderEntry *folder, const char *keepPassword);

    // Maintenance.
    bool SetPasswd(const char *text);
    bool lock(const char *text);
    bool unlock(const char *text);
    int32_t MakeMirrorStream(TMyStream &destination);
    int32_t MakeMirror(const char *path);
    int32_t OptimizeForSize(OptimizeCallback callback, intptr_t user);
    int32_t GetBlockCount() const { return Storage.GetBlockCount(); }
    int32_t GetTotalSize() const { return Storage.GetTotalSize(); }
    int32_t GetFragmentSize() const { return Storage.GetFragmentSize(); }
    int32_t GetFileSize() { return Stream->GetSize(); }

    TFolderEntry &GetRoot() { return Root; }
    TLinearStorage &GetStorage() { return Storage; }
    TMyStream *GetStream() const { return Stream; }
    // The header as last read or written.
    const TQbxDocHeader &Header() const { return header_; }

  protected:
    TMyStream *Stream;
    TLinearStorage Storage;
    TFolderEntry Root;
    bool ReadOnly;
    bool Modified = false;
    bool Buffered;
    bool IntegrityCheck = true;
    int32_t DefPackMethod = 0;
    int32_t DefPackLevel = 6;
    uint32_t PwdHash = 0;
    bool Locked = false;
    uint32_t LockPwdHash = 0;
    GetPasswdCallback GetPasswd;
    ProgressCallback Progress = nullptr;
    intptr_t ProgressUser = 0;
    std::string StorageName;

    // Optimizing writes a compacted copy of the document into a fresh stream
    // and then puts that in the document's place. A document over a file uses
    // a new file in the same folder renamed over the old one; this base class
    // keeps the copy in memory and writes it back over its stream.
    virtual std::unique_ptr<TMyStream> _NewReplacement();
    // Makes replacement (complete and synced) the document's stream; Stream
    // must point to it afterwards.
    virtual void _CommitReplacement(std::unique_ptr<TMyStream> &replacement);
    // Switches the container and its block store to another stream.
    void _SetStream(TMyStream *stream);

  private:
    std::pair<_TEntryBase *, TFolderEntry *>
    _ResolveMoveCopy(const char *source, const char *destination, bool forCopy);
    TQbxDocHeader _BuildHeader(int32_t fatStart, int32_t fatEnd);
    void _SaveHeader(int32_t fatStart, int32_t fatEnd);
    // Ends optimize's and a conversion's rewrite: FAT, header, barrier, commit.
    void _FinishReplacement(std::unique_ptr<TMyStream> &out, int32_t cursor);
    // The FAT as it is stored: sealed with the document's key when encrypted.
    void _SerializeFat(TMyMemoryStream &fat);
    int32_t _Base() const { return Storage.GetBaseOffset(); }
    // Writes header h, with the key record behind it when encrypted, in one write.
    void _WriteHeader(const TQbxDocHeader &h);
    void _WriteHeaderTo(TMyStream &stream, const TQbxDocHeader &h);
    // The document's password opens its key record; raises as a wrong
    // password of a plain document does.
    void _OpenEncrypted(const TQbxDocHeader &h, int32_t fileSize);
    [[noreturn]] void _RaiseEncryptedUnsupported(const char *where) const;
    // EncryptDocument and DecryptDocument: scope is the new key (encrypting)
    // or null (opening every sealed content with the document's own key).
    // EncryptBranch and DecryptBranch: target is the branch's folder.
    int32_t _Convert(TFolderEntry &target, std::unique_ptr<TScopeKey> scope, uint32_t newPwdHash,
                     const char *where);
    void _CheckBranch(TFolderEntry *folder, const char *where) const;
    // A new document on disk: the header first (a file of 128 bytes still
    // opens as new), then the empty FAT behind it.
    void _InitNewDocument();
    // Writes the FAT at start, a barrier, the header naming it, a barrier;
    // headerWritten is set once the header's write is under way.
    void _CommitFat(TMyMemoryStream &fat, int32_t start, bool &headerWritten);
    [[noreturn]] void _RaiseSaveOutcomeUnknown(std::exception_ptr cause);
    // Erases the idle blocks, which the saved state no longer references; a
    // failure leaves them to the next save or open (the document is saved).
    void _EraseIdle(bool check);
    TQbxDocHeader header_;
    // Below this offset the state saved on disk may reference bytes: a FAT is
    // only ever written at or above it.
    int32_t protectEnd_ = TQbxDocHeader::kSize;
    TMyMemoryStream fatBuffer_{512};         // reused by every save
    TMyMemoryStream plainFat_{512};          // an encrypted document's FAT before sealing
    std::vector<TBlockIndexEntry> snapshot_; // the index before a save, to undo a failed one
};

class TStructStorageDocument : public TStructStorage {
  public:
    // Opens an existing file (never creates it) and loads it.
    TStructStorageDocument(const char *path, bool readOnly, GetPasswdCallback callback);
    ~TStructStorageDocument() override;

    // Empties the file at path (creating it when missing) while holding its
    // lock, and opens it as a new document: File > New never empties a file
    // another program has open.
    static TStructStorageDocument *Create(const char *path, GetPasswdCallback callback);

  protected:
    std::unique_ptr<TMyStream> _NewReplacement() override;
    void _CommitReplacement(std::unique_ptr<TMyStream> &replacement) override;

  private:
    TStructStorageDocument(TMyFileStream *file, const char *path, GetPasswdCallback callback);
    static TMyFileStream *OpenFile(const char *path, bool readOnly);
    std::unique_ptr<TMyFileStream> file_;
};

// Buffers every change for the life of the guard; writes the FAT once at the end
// when the document was not buffered before.
class TBeginUpdate_StructStorage {
  public:
    explicit TBeginUpdate_StructStorage(TStructStorage &container)
        : container_(container), buffered_(container.IsBuffered()) {
        container_.SetBuffered(true);
    }
    ~TBeginUpdate_StructStorage() noexcept(false);
    TBeginUpdate_StructStorage(const TBeginUpdate_StructStorage &) = delete;
    TBeginUpdate_StructStorage &operator=(const TBeginUpdate_StructStorage &) = delete;

  private:
    TStructStorage &container_;
    bool buffered_;
    int exceptions_ = std::uncaught_exceptions();
};
