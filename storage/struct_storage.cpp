// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "struct_storage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "my_exception.h"
#include "my_stream.h"
#include "scope_key.h"

namespace {
std::string Num(int64_t v) {
    return std::to_string(v);
}

// Little-endian field writer for the fixed header.
struct HeaderWriter {
    uint8_t bytes[TQbxDocHeader::kSize] = {};
    int pos = 0;
    void I32(int32_t v) {
        if (pos + 4 > TQbxDocHeader::kSize) MyInternalFailure("document header exceeds 128 bytes");
        for (int i = 0; i < 4; ++i)
            bytes[pos++] = uint8_t(uint32_t(v) >> (8 * i));
    }
    void U8(uint8_t v) {
        if (pos + 1 > TQbxDocHeader::kSize) MyInternalFailure("document header exceeds 128 bytes");
        bytes[pos++] = v;
    }
};
} // namespace

void MyStructStorageLaterVersion(uint8_t v) {
    std::string params = "StreamVer = " + Num(v);
    throw EMyLocaleException(
        "MyStructStorage.MeetLaterVerStream",
        "A later version required for loading from the stream !",
        "MyStructStorage::_NeedLaterVersion()", params.c_str(),
        "The later version program could load old version data file,\nbut old program could not "
        "load new version data file.\nYou maybe need to download a new program.");
}

// --- header ----------------------------------------------------------------

void TQbxDocHeader::_LoadFromStream(TMyStream &stream, const char *fileName, bool acceptEncrypted) {
    uint8_t raw[kSize];
    stream.read(raw, kSize);
    auto i32 = [&raw](int at) {
        return int32_t(uint32_t(raw[at]) | uint32_t(raw[at + 1]) << 8 |
                       uint32_t(raw[at + 2]) << 16 | uint32_t(raw[at + 3]) << 24);
    };
    DocHeaderID = i32(0);
    if (DocHeaderID != kDocHeaderID) {
        std::string params = "DocHeaderID = " + Num(DocHeaderID) + "\nWantedDocID = " + "20010101" +
                             "\nQbxFile = " + (fileName ? fileName : "");
        throw EMyLocaleException("TQbxDocHeader.WrongDocHeader",
                                 "Invalid identifier found in document header !",
                                 "TQbxDocHeader::_LoadFromStream()", params.c_str(),
                                 "The file is probably corrupted, or you attempt to open an non "
                                 "QBX-Formatted file.");
    }
    if (raw[4] == 2 && acceptEncrypted)
        Version = 2;
    else if (raw[4] != 1)
        MyStructStorageLaterVersion(raw[4]);
    EncryptFlags = raw[62];
    BaseOffset = i32(5);
    FatStart = i32(9);
    FatEnd = i32(13);
    DefPackMethod = i32(17);
    DefPackLevel = i32(21);
    PwdHash = uint32_t(i32(25));
    Locked = raw[29];
    LockPwdHash = uint32_t(i32(30));
    BlockCount = i32(34);
    TotalSize = i32(38);
    FragmentSize = i32(42);
    FolderCount = i32(46);
    FileCount = i32(50);
    RemovedFolderCount = i32(54);
    RemovedFileCount = i32(58);
}

void TQbxDocHeader::_SaveToStream(TMyStream &stream) const {
    HeaderWriter w;
    w.I32(DocHeaderID);
    w.U8(Version);
    w.I32(BaseOffset);
    w.I32(FatStart);
    w.I32(FatEnd);
    w.I32(DefPackMethod);
    w.I32(DefPackLevel);
    w.I32(int32_t(PwdHash));
    w.U8(Locked);
    w.I32(int32_t(LockPwdHash));
    w.I32(BlockCount);
    w.I32(TotalSize);
    w.I32(FragmentSize);
    w.I32(FolderCount);
    w.I32(FileCount);
    w.I32(RemovedFolderCount);
    w.I32(RemovedFileCount);
    if (Version == 2) w.U8(EncryptFlags);
    stream.write(w.bytes, kSize);
}

void TQbxDocHeader::CheckPasswd(GetPasswdCallback callback, const char *fileName) const {
    if (PwdHash == 0) return;
    const char *answer = nullptr;
    if (callback) {
        answer = callback(fileName ? fileName : "", "", 1);
        if (!answer) {
            throw EMyLocaleException("QBX.PasswdCanceled", "Password entering canceled!",
                                     "TQbxDocHeader::CheckPasswd()", nullptr, nullptr);
        }
    }
    if (PasswordHash(answer) != PwdHash) {
        std::string params = std::string("QbxFile = ") + (fileName ? fileName : "");
        throw EMyLocaleException("TQbxDocHeader.IncorrectPasswd", "Incorrect document password !",
                                 "TQbxDocHeader::CheckPasswd()", params.c_str(),
                                 "The password is case sensitive, please check the 'CapsLock' key "
                                 "status.");
    }
}

// --- container -------------------------------------------------------------

TStructStorage::TStructStorage(TMyStream *stream, bool readOnly, GetPasswdCallback callback,
                               const char *name)
    : Stream(stream), Storage(stream, readOnly, TQbxDocHeader::kSize), Root(this, nullptr, "_root"),
      ReadOnly(readOnly), Buffered(readOnly), GetPasswd(callback), StorageName(name ? name : "") {}

TStructStorage::~TStructStorage() = default;

void TStructStorage::Load() {
    TQbxDocHeader h;
    int32_t fileSize = Stream->GetSize();
    Stream->seek(0, 0);
    if (fileSize > TQbxDocHeader::kSize)
        h._LoadFromStream(*Stream, StorageName.c_str(), EncryptedDocuments);

    if (h.Version == 2)
        _OpenEncrypted(h, fileSize);
    else
        h.CheckPasswd(GetPasswd, StorageName.c_str());

    if (!ReadOnly) {
        SetDefPackMethod(h.DefPackMethod);
        SetDefPackLevel(h.DefPackLevel);
    }
    PwdHash = h.PwdHash;
    Locked = h.Locked != 0;
    LockPwdHash = h.LockPwdHash;

    if (h.FatStart >= _Base()) {
        // A recorded FAT that is not wholly inside the file means a damaged or
        // half-copied document: refuse it and leave every byte as it is.
        if (h.FatEnd < h.FatStart || h.FatEnd > fileSize || h.BaseOffset != _Base()) {
            std::string params = "FatStart = " + Num(h.FatStart) + "\nFatEnd = " + Num(h.FatEnd) +
                                 "\nFileSize = " + Num(fileSize) + "\nQbxFile = " + StorageName;
            throw EMyLocaleException(
                "TStructStorage.FATOutOfFile", "The file allocation table lies outside the file !",
                "TStructStorage::Load()", params.c_str(),
                "The file is probably truncated or corrupted. It has not been changed; open a "
                "complete copy or a backup of it.");
        }
        // Parse from memory: the FAT is read once and every record is checked
        // against the bytes that remain in it.
        TMyMemoryStream fat(512);
        int32_t fatSize = h.FatEnd - h.FatStart;
        fat.SetSize(fatSize);
        Stream->seek(h.FatStart, 0);
        Stream->read(fat.Memory(), fatSize);
        fat.seek(0, 0);
        TMyMemoryStream *src = &fat;
        if (IsEncrypted()) {
            const TScopeKey &scope = *Root.GetScopeKey();
            plainFat_.Rewind();
            plainFat_.Reserve(fatSize); // the plain index is a little shorter
            try {
                QbxCrypto::OpenStream(scope.Key, QbxCrypto::IndexBinding(scope.Record), fat,
                                      plainFat_, -1, fatSize);
            } catch (const EMyLocaleException &e) {
                std::string params = std::string(e.Parameters()) + "\nQbxFile = " + StorageName;
                throw EMyLocaleException(e.Id(), e.Message(), "TStructStorage::Load()",
                                         params.c_str(),
                                         "The document's encrypted index is damaged. It has not "
                                         "been changed; open a backup of it.");
            }
            plainFat_.seek(0, 0);
            src = &plainFat_;
        }
        src->ReadInt32();
        Storage._LoadFromStream(*src, h.FatStart);
        src->ReadInt32();
        Root.Load(*src);
        src->ReadInt32();
        _CheckStreamLinks();
        // A FAT that does not follow the last block directly (a save that
        // failed after writing its copy past the old one, or a damaged file)
        // leaves bytes no block covers; they become an idle block, as every
        // later move and save expects the blocks to tile the file.
        Storage.AddIdleBlockUpTo(h.FatStart);
        Storage.AddZeroIDBlock(h.FatStart, h.FatEnd);
        protectEnd_ = h.FatEnd;
    } else if (!ReadOnly) {
        // A header without a FAT in front of more bytes is damage, not a new
        // document: resetting it would throw away everything behind it.
        if (fileSize > TQbxDocHeader::kSize) {
            std::string params = "FatStart = " + Num(h.FatStart) + "\nFatEnd = " + Num(h.FatEnd) +
                                 "\nFileSize = " + Num(fileSize) + "\nQbxFile = " + StorageName;
            throw EMyLocaleException(
                "TStructStorage.FATMissing",
                "The document header records no file allocation table !", "TStructStorage::Load()",
                params.c_str(),
                "The header is probably damaged, or the file is no document. It has not been "
                "changed; open a backup of it.");
        }
        header_ = h;
        Modified = false;
        _InitNewDocument();
        return;
    }
    header_ = h;
    Modified = false;
    if (!ReadOnly) {
        // Nothing past the saved FAT is referenced: what a failed import or a
        // killed save left there goes, and a save killed after its commit may
        // have left removed content unerased.
        try {
            if (fileSize > h.FatEnd && h.FatEnd >= TQbxDocHeader::kSize) Stream->SetSize(h.FatEnd);
        } catch (...) {
        }
        _EraseIdle(true);
    }
}

void TStructStorage::_EraseIdle(bool check) {
    try {
        Storage.EraseIdle(check, [this] { Stream->sync(); });
    } catch (...) {
    }
}

void TStructStorage::_SerializeFat(TMyMemoryStream &fat) {
    TMyMemoryStream &plain = IsEncrypted() ? plainFat_ : fat;
    plain.Rewind();
    plain.WriteInt32(kFatMark);
    Storage._SaveToStream(plain);
    plain.WriteInt32(kFatMark);
    Root.Save(plain);
    plain.WriteInt32(kFatMark);
    if (IsEncrypted()) {
        const TScopeKey &scope = *Root.GetScopeKey();
        fat.Rewind();
        plain.seek(0, 0);
        QbxCrypto::SealStream(scope.Key, -1, QbxCrypto::IndexBinding(scope.Record), plain, fat);
    }
}

// Every file must name the first block of a chain of its own, or reading and
// freeing would touch blocks that belong to something else. The files of a
// locked branch are not listed: their chains are the ones no visible file
// names, and nothing frees them while the branch stays locked.
void TStructStorage::_CheckStreamLinks() const {
    std::vector<const TFolderEntry *> todo{&Root};
    std::unordered_map<int32_t, const TFileEntry *> owners;
    while (!todo.empty()) {
        const TFolderEntry *f = todo.back();
        todo.pop_back();
        for (int i = 0; i < f->GetFileCount(); ++i) {
            const TFileEntry *file = f->FileAt(i);
            int32_t id = file->GetStreamID();
            if (id < 0) continue;
            if (!Storage.IsStreamStart(id) || !owners.emplace(id, file).second) {
                std::string params = "FileName = " + std::string(file->GetName()) +
                                     "\nStreamID = " + Num(id) + "\nQbxFile = " + StorageName;
                throw EMyLocaleException("TStructStorage.BadStreamLink",
                                         "A file entry points to an invalid stored stream !",
                                         "TStructStorage::Load()", params.c_str(),
                                         "The file is probably corrupted. It has not been "
                                         "changed; open a backup of it.");
            }
        }
        for (int i = 0; i < f->GetFolderCount(); ++i)
            todo.push_back(f->FolderAt(i));
    }
}

bool TStructStorage::EncryptedDocuments = true;
bool TStructStorage::EncryptedBranches = true;

bool TStructStorage::IsEncrypted() const {
    return Root.GetScopeKey() != nullptr;
}

void TStructStorage::_RaiseEncryptedUnsupported(const char *where) const {
    std::string params = "QbxFile = " + StorageName;
    throw EMyLocaleException("TStructStorage.EncryptedUnsupported",
                             "This operation is not available for an encrypted document yet !",
                             where, params.c_str(), nullptr);
}

void TStructStorage::_OpenEncrypted(const TQbxDocHeader &h, int32_t fileSize) {
    const char *where = "TStructStorage::Load()";
    if (h.EncryptFlags != 1 || h.BaseOffset != TQbxDocHeader::kEncryptedBase || h.PwdHash != 0 ||
        fileSize < TQbxDocHeader::kEncryptedBase) {
        std::string params = "EncryptFlags = " + Num(h.EncryptFlags) +
                             "\nBaseOffset = " + Num(h.BaseOffset) +
                             "\nFileSize = " + Num(fileSize) + "\nQbxFile = " + StorageName;
        throw EMyLocaleException("TStructStorage.DamagedEncryptedHeader",
                                 "The header of the encrypted document is damaged !", where,
                                 params.c_str(),
                                 "The file is probably corrupted. It has not been changed; open a "
                                 "backup of it.");
    }
    uint8_t bytes[QbxCrypto::kKeyRecordSize];
    Stream->seek(TQbxDocHeader::kSize, 0);
    Stream->read(bytes, int(sizeof bytes));
    auto scope = std::make_unique<TScopeKey>();
    scope->Record = QbxCrypto::TKeyRecord::Parse(bytes, sizeof bytes);
    const char *answer = nullptr;
    if (GetPasswd) {
        answer = GetPasswd(StorageName.c_str(), "", 1);
        if (!answer)
            throw EMyLocaleException("QBX.PasswdCanceled", "Password entering canceled!",
                                     "TQbxDocHeader::CheckPasswd()", nullptr, nullptr);
    }
    try {
        scope->Key =
            QbxCrypto::UnwrapKey(scope->Record, answer ? answer : "", answer ? strlen(answer) : 0);
    } catch (const EMyLocaleException &e) {
        if (std::string(e.Id()) != "TQbxCrypto.IncorrectPasswd") throw;
        // The record of a wrong plain password: the program knows what to do with it.
        std::string params = "QbxFile = " + StorageName;
        throw EMyLocaleException("TQbxDocHeader.IncorrectPasswd", "Incorrect document password !",
                                 "TQbxDocHeader::CheckPasswd()", params.c_str(),
                                 "The password is case sensitive, please check the 'CapsLock' key "
                                 "status.");
    }
    Storage.SetBaseOffset(TQbxDocHeader::kEncryptedBase);
    protectEnd_ = TQbxDocHeader::kEncryptedBase;
    Root.scopeKey_ = std::move(scope);
}

void TStructStorage::EncryptNewDocument(const char *password, size_t length,
                                        const QbxCrypto::TKdfParams &params) {
    const char *where = "TStructStorage::EncryptNewDocument()";
    _CheckReadonly();
    if (IsEncrypted() || Root.GetFileCount() != 0 || Root.GetFolderCount() != 0 ||
        Storage.GetBlockCount() != 1 || Storage.EntryAt(0)->ID != 0) {
        std::string p = "QbxFile = " + StorageName;
        throw EMyLocaleException("TStructStorage.EncryptNotEmpty",
                                 "Only a new, empty document can be encrypted this way !", where,
                                 p.c_str(), nullptr);
    }
    auto scope = std::make_unique<TScopeKey>();
    scope->Record = QbxCrypto::CreateKeyRecord(password, length, params, scope->Key);
    Storage.ReleaseZeroIDBlock(false);
    Storage.SetBaseOffset(TQbxDocHeader::kEncryptedBase);
    Root.scopeKey_ = std::move(scope);
    _InitNewDocument();
}

void TStructStorage::ChangeEncryptionPassword(const char *password, size_t length,
                                              const QbxCrypto::TKdfParams &params) {
    if (!IsEncrypted()) _RaiseEncryptedUnsupported("TStructStorage::ChangeEncryptionPassword()");
    _CheckReadonly();
    TScopeKey &scope = *Root.scopeKey_;
    const QbxCrypto::TKeyRecord old = scope.Record;
    scope.Record = QbxCrypto::WrapKey(old, scope.Key, password, length, params);
    try {
        // The saved state stays as it is: the header names the same FAT.
        _WriteHeader(header_);
        Stream->sync();
    } catch (...) {
        // The new record may have reached the disk: it stays in memory, so
        // that the next save writes it whatever happened, and the error says
        // that the outcome is unknown.
        _RaiseSaveOutcomeUnknown(std::current_exception());
    }
}

void TStructStorage::_WriteHeader(const TQbxDocHeader &h) {
    _WriteHeaderTo(*Stream, h);
}

void TStructStorage::_WriteHeaderTo(TMyStream &stream, const TQbxDocHeader &h) {
    stream.seek(0, 0);
    if (!IsEncrypted()) {
        h._SaveToStream(stream);
        return;
    }
    TMyMemoryStream both(TQbxDocHeader::kEncryptedBase);
    h._SaveToStream(both);
    const auto record = Root.GetScopeKey()->Record.Serialize();
    both.write(record.data(), int(record.size()));
    stream.write(both.Memory(), both.GetSize());
}

void TStructStorage::_InitNewDocument() {
    TMyMemoryStream &fat = fatBuffer_;
    _SerializeFat(fat);
    const int32_t start = _Base();
    const int32_t end = start + fat.GetSize();
    // Any kill leaves a file of 128 bytes or less (a new document) or the
    // complete empty document; the FAT is one write, not a grown file filled in.
    Stream->SetSize(0);
    if (IsEncrypted()) {
        // Header, key record and FAT in one write: a file of more than 128
        // bytes has its header read, so nothing shorter may stay behind.
        const TQbxDocHeader h = _BuildHeader(start, end);
        TMyMemoryStream all(start + fat.GetSize());
        h._SaveToStream(all);
        const auto record = Root.GetScopeKey()->Record.Serialize();
        all.write(record.data(), int(record.size()));
        fat.seek(0, 0);
        all.CopyFrom(fat, -1);
        Stream->seek(0, 0);
        Stream->write(all.Memory(), all.GetSize());
        Stream->sync();
        header_ = h;
    } else {
        _SaveHeader(start, end);
        Stream->sync();
        Stream->seek(start, 0);
        fat.seek(0, 0);
        Stream->CopyFrom(fat, -1);
        Stream->sync();
    }
    Storage.AddZeroIDBlock(start, end);
    Storage.MarkSaved();
    protectEnd_ = end;
    Modified = false;
}

TQbxDocHeader TStructStorage::_BuildHeader(int32_t fatStart, int32_t fatEnd) {
    TQbxDocHeader h;
    h.DocHeaderID = TQbxDocHeader::kDocHeaderID;
    h.BaseOffset = _Base();
    h.FatStart = fatStart;
    h.FatEnd = fatEnd;
    h.DefPackMethod = DefPackMethod;
    h.DefPackLevel = DefPackLevel;
    h.PwdHash = PwdHash;
    h.Locked = Locked ? 1 : 0;
    h.LockPwdHash = LockPwdHash;
    h.BlockCount = Storage.GetBlockCount();
    h.TotalSize = Storage.GetTotalSize();
    h.FragmentSize = Storage.GetFragmentSize();
    h.FolderCount = h.FileCount = h.RemovedFolderCount = h.RemovedFileCount = 0;
    Root.CountTree(h.FolderCount, h.FileCount, h.RemovedFolderCount, h.RemovedFileCount);
    if (IsEncrypted()) {
        // Nothing that tells about the contents stays readable.
        h.Version = 2;
        h.EncryptFlags = 1;
        h.PwdHash = 0;
        h.BlockCount = h.TotalSize = h.FragmentSize = 0;
        h.FolderCount = h.FileCount = h.RemovedFolderCount = h.RemovedFileCount = 0;
    }
    return h;
}

void TStructStorage::_SaveHeader(int32_t fatStart, int32_t fatEnd) {
    TQbxDocHeader h = _BuildHeader(fatStart, fatEnd);
    _WriteHeader(h);
    header_ = h;
}

void TStructStorage::_CommitFat(TMyMemoryStream &fat, int32_t start, bool &headerWritten) {
    Stream->seek(start, 0);
    fat.seek(0, 0);
    Stream->CopyFrom(fat, -1);
    // Data and FAT reach the disk before the header that points to them. An
    // early sync of new content still running would take a write error of
    // this file for itself: it ends first, and a failure of it fails the save.
    Storage.SettleWriteBehind();
    Stream->sync();
    headerWritten = true;
    _SaveHeader(start, start + fat.GetSize());
    Stream->sync();
}

// Writes the FAT and then the header, never over anything the state saved on
// disk references (its FAT, and blocks it uses that were freed since): a kill
// or a power failure at any point leaves the old or the new state. When the
// FAT cannot go right behind the data, it is first written past the end of the
// file and committed there, then moved down and committed again.
void TStructStorage::update() {
    if (ReadOnly) {
        Modified = false;
        return;
    }
    std::vector<TBlockIndexEntry> &snapshot = snapshot_;
    Storage.SnapshotInto(snapshot);
    const int32_t idCount = Storage.IdCount();
    const TQbxDocHeader oldHeader = header_;
    const int32_t fileSize = Stream->GetSize();

    // The release is done in memory only; the file is cut at the end.
    Storage.ReleaseZeroIDBlock(false);

    TMyMemoryStream &fat = fatBuffer_;
    _SerializeFat(fat);
    const int32_t fatSize = fat.GetSize();
    const int32_t start = Storage.GetDataEnd();
    const int32_t end = start + fatSize;
    const bool direct = start >= protectEnd_;
    // The shadow place lies past the file and past where the FAT ends up, so
    // the second write never touches the first.
    const int32_t shadow = std::max({fileSize, protectEnd_, end});
    const int32_t first = direct ? start : shadow;
    const int64_t needed = int64_t(first) + fatSize;

    auto restore = [&]() {
        Storage.Restore(snapshot, idCount);
        header_ = oldHeader;
    };
    if (needed > INT32_MAX ||
        (needed > fileSize && !Stream->TryExpand(int32_t(needed - fileSize)))) {
        restore();
        std::string params = "RequiredSpace = " + Num(fatSize) +
                             "\nCurStreamSize = " + Num(fileSize) + "\nQbxFile = " + StorageName;
        throw EMyLocaleException(
            "TStructStorage.FATOutOfStorageCapacity",
            "Out of storage capacity while saving FAT.\nAlso maybe network connection errors, or "
            "other file I/O errors !",
            "TStructStorage::update()", params.c_str(),
            "To ensure your information stored stably & safely, a reliable hard disk with enough "
            "free space is very necessary.");
    }

    bool headerWritten = false;
    try {
        _CommitFat(fat, first, headerWritten);
    } catch (...) {
        // What reached the disk is unknown: keep the state before the save in
        // memory and every byte of the file out of reach until a save succeeds.
        int32_t size = fileSize;
        try {
            size = std::max(Stream->GetSize(), fileSize);
        } catch (...) {
        }
        restore();
        Storage.ProtectIdleFrom(std::min(first, start));
        Storage.AddSavedBlockUpTo(std::max(size, int32_t(std::min<int64_t>(needed, INT32_MAX))));
        protectEnd_ = std::max(protectEnd_, Storage.GetDataEnd());
        if (headerWritten) _RaiseSaveOutcomeUnknown(std::current_exception());
        throw;
    }

    // The header naming the new state is on the disk: nothing below fails the save.
    int32_t fatAt = first;
    bool eitherCopy = false; // the header may name the copy at start or the one at first
    if (!direct) {
        // The copy at the shadow place is the saved state now; below it
        // nothing but the new state's own blocks is referenced.
        bool secondHeader = false;
        try {
            _CommitFat(fat, start, secondHeader);
            fatAt = start;
        } catch (...) {
            eitherCopy = secondHeader;
        }
    }
    if (fatAt == start || eitherCopy) {
        // The place behind the FAT goes; when the cut fails, the next save cuts.
        try {
            Stream->SetSize((eitherCopy ? first : fatAt) + fatSize);
        } catch (...) {
        }
    }
    try {
        Stream->seek(0, 2);
    } catch (...) {
    }
    Storage.MarkSaved();
    if (fatAt != start) {
        // Between the data and the shadow copy: the copy at start when its
        // header may have reached the disk (both hold the same FAT), else
        // bytes nothing references.
        if (eitherCopy)
            Storage.AddSavedBlockUpTo(first);
        else
            Storage.AddIdleBlockUpTo(first);
    }
    Storage.AddZeroIDBlock(fatAt, fatAt + fatSize);
    protectEnd_ = fatAt + fatSize;
    Modified = false;
    // Committed: what was removed or replaced is referenced no more.
    _EraseIdle(false);
}

void TStructStorage::_RaiseSaveOutcomeUnknown(std::exception_ptr cause) {
    std::string params = "Cause = ";
    try {
        std::rethrow_exception(cause);
    } catch (const EMyLocaleException &e) {
        params += std::string(e.Id()) + " " + e.Message();
    } catch (const std::exception &e) {
        params += e.what();
    } catch (...) {
    }
    params += "\nQbxFile = " + StorageName;
    throw EMyLocaleException(
        "TStructStorage.SaveOutcomeUnknown",
        "The save may or may not have reached the disk: the document there is the state before "
        "it or the one after it.",
        "TStructStorage::update()", params.c_str(),
        "Save again; until a save succeeds, nothing of either state is overwritten.");
}

void TStructStorage::_SetStream(TMyStream *stream) {
    Stream = stream;
    Storage.SetStream(stream);
}

std::unique_ptr<TMyStream> TStructStorage::_NewReplacement() {
    return std::make_unique<TMyMemoryStream>(65536);
}

void TStructStorage::_CommitReplacement(std::unique_ptr<TMyStream> &replacement) {
    // A stream without a file system to rename in: the copy is written back.
    replacement->seek(0, 0);
    Stream->seek(0, 0);
    Stream->CopyFrom(*replacement, -1);
    Stream->SetSize(replacement->GetSize());
    Stream->sync();
}

void TStructStorage::flush() {
    Stream->flush();
}

void TStructStorage::CommitChange() {
    if (!Buffered) update();
}

bool TStructStorage::SetDefPackMethod(int32_t method) {
    _CheckReadonly();
    if (method != 0 && method != 255 && method != -1) return false;
    if (method == DefPackMethod) return false;
    DefPackMethod = method;
    SetModified();
    return true;
}

bool TStructStorage::SetDefPackLevel(int32_t level) {
    _CheckReadonly();
    level = std::clamp(level, 0, 9);
    if (level == DefPackLevel) return false;
    DefPackLevel = level;
    SetModified();
    return true;
}

void TStructStorage::_CheckReadonly() const {
    std::string params = "QbxFile = " + StorageName;
    if (ReadOnly) {
        throw EMyLocaleException(
            "TStructStorage.ReadOnlyQBXFile", "Can not modify readonly qbx-package file !",
            "TStructStorage::_CheckReadonly()", params.c_str(),
            "To edit the package file, please reopen it without ReadOnly attribute.");
    }
    if (Locked) {
        throw EMyLocaleException("TStructStorage.ReadOnlyQBXFile",
                                 "Can not modify locked qbx-package file !",
                                 "TStructStorage::_CheckReadonly()", params.c_str(),
                                 "To edit the package file, please unlock it first.");
    }
}

// --- paths -----------------------------------------------------------------

namespace {
// Splits a path into its components. Leading and trailing backslashes are
// ignored; an empty component in the middle is looked up like any name.
std::vector<std::string> Components(const char *path) {
    std::string p = path ? path : "";
    size_t b = p.find_first_not_of('\\');
    if (b == std::string::npos) return {};
    size_t e = p.find_last_not_of('\\');
    p = p.substr(b, e - b + 1);
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t at = p.find('\\', from);
        parts.push_back(p.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}
} // namespace

TFolderEntry *TStructStorage::_FindFolder(const char *path, bool create) {
    Root.CheckPasswd(GetPasswd);
    TFolderEntry *cur = &Root;
    for (const std::string &name : Components(path)) {
        TFolderEntry *next = cur->GetFolderByName(name.c_str(), create, GetPasswd);
        if (!next) return nullptr;
        cur = next;
    }
    return cur;
}

TFolderEntry *TStructStorage::_FindFolderNoCheck(const char *path) {
    TFolderEntry *cur = &Root;
    for (const std::string &name : Components(path)) {
        int i = cur->IndexOfFolder(name.c_str());
        if (i < 0) return nullptr;
        cur = cur->FolderAt(i);
    }
    return cur;
}

TFileEntry *TStructStorage::_FindFile(const char *path, bool create) {
    std::string p = path ? path : "";
    size_t at = p.rfind('\\');
    std::string name = at == std::string::npos ? p : p.substr(at + 1);
    std::string folderPath = at == std::string::npos ? std::string() : p.substr(0, at);
    if (name.empty()) return nullptr;
    TFolderEntry *folder = _FindFolder(folderPath.c_str(), create);
    if (!folder) return nullptr;
    return folder->GetFileByName(name.c_str(), create);
}

int32_t TStructStorage::ImportFile(const char *path, const char *outsidePath, bool keepHint) {
    TBeginUpdate_StructStorage guard(*this);
    const std::string p = path ? path : "";
    const size_t at = p.rfind('\\');
    // The first folder on the way that the import makes, to be taken back.
    TFolderEntry *madeIn = nullptr;
    std::string madeName;
    {
        TFolderEntry *cur = &Root;
        for (const std::string &name :
             Components(at == std::string::npos ? "" : p.substr(0, at).c_str())) {
            const int i = cur->IndexOfFolder(name.c_str());
            if (i < 0) {
                madeIn = cur;
                madeName = name;
                break;
            }
            cur = cur->FolderAt(i);
        }
    }
    TFileEntry *old = madeIn ? nullptr : _FindFile(path, false);
    const std::string oldName = old ? old->GetName() : std::string();
    const std::string hint = old && keepHint ? old->GetHint() : std::string();
    if (old && !old->MarkRemoved()) return -1;
    TFileEntry *fresh = nullptr;
    auto undo = [&] {
        try {
            if (madeIn) {
                madeIn->DeleteFolder(madeIn->IndexOfFolder(madeName.c_str()));
            } else if (fresh) {
                TFolderEntry *owner = fresh->GetOwner();
                owner->DeleteFile(owner->IndexOfFileEntry(fresh));
            }
            if (old) {
                old->Unremove();
                if (oldName != old->GetName()) old->_SetName(oldName.c_str());
            }
        } catch (...) {
        }
    };
    try {
        fresh = _FindFile(path, true);
        if (!fresh) {
            undo();
            return -1;
        }
        if (keepHint) fresh->SetHint(hint.c_str());
        return fresh->ImportFrom(outsidePath);
    } catch (...) {
        undo();
        throw;
    }
}

bool TStructStorage::PathExists(const char *path) {
    return _FindFile(path, false) != nullptr || _FindFolder(path, false) != nullptr;
}

// Resolves the entry to move or copy (a file first) and its destination; the
// root has no owner and so cannot be moved or copied.
std::pair<_TEntryBase *, TFolderEntry *>
TStructStorage::_ResolveMoveCopy(const char *source, const char *destination, bool forCopy) {
    _TEntryBase *entry = _FindFile(source, false);
    if (!entry) entry = _FindFolder(source, false);
    TFolderEntry *dest = entry ? _FindFolder(destination, false) : nullptr;
    if (!entry || !dest || !entry->GetOwner()) {
        std::string params = std::string("SrcPath = ") + (source ? source : "") +
                             "\nDestPath = " + (destination ? destination : "") +
                             "\nQbxFile = " + StorageName;
        throw EMyLocaleException(
            forCopy ? "TStructStorage.CopyEntryNotExist" : "TStructStorage.MoveEntryNotExist",
            forCopy ? "The entry you want to copy does not exist!"
                    : "The entry you want to move does not exist!",
            forCopy ? "TStructStorage::copy()" : "TStructStorage::move()", params.c_str(), nullptr);
    }
    return {entry, dest};
}

_TEntryBase *TStructStorage::move(const char *source, const char *destination, int index,
                                  int32_t options) {
    auto [entry, dest] = _ResolveMoveCopy(source, destination, false);
    return entry->GetOwner()->MoveTo(entry, dest, index, options, GetPasswd);
}

_TEntryBase *TStructStorage::copy(const char *source, const char *destination, int index,
                                  int32_t options) {
    auto [entry, dest] = _ResolveMoveCopy(source, destination, true);
    return entry->GetOwner()->CopyTo(entry, dest, index, options, GetPasswd);
}

bool TStructStorage::EnumEntries(const char *path, EnumEntriesCallback callback, bool recursive,
                                 intptr_t user) {
    TFolderEntry *folder = _FindFolderNoCheck(path);
    if (!folder) {
        std::string params =
            std::string("EnumPath = ") + (path ? path : "") + "\nQbxFile = " + StorageName;
        throw EMyLocaleException("TStructStorage.EnumFolderNotExist",
                                 "The folder you want to enum does not exist!",
                                 "TStructStorage::EnumEntries()", params.c_str(), nullptr);
    }
    return folder->EnumChildren(callback, recursive, user);
}

int TStructStorage::GetFileCount(const char *path, int32_t filter) {
    TFolderEntry *f = _FindFolder(path, false);
    return f ? f->GetFileCount(filter) : 0;
}

int TStructStorage::GetFolderCount(const char *path, int32_t filter) {
    TFolderEntry *f = _FindFolder(path, false);
    return f ? f->GetFolderCount(filter) : 0;
}

// --- document over a file --------------------------------------------------

TMyFileStream *TStructStorageDocument::OpenFile(const char *path, bool readOnly) {
    if (readOnly) return new TMyOpenReadFile(path);
    return new TMyOpenReadWriteFile(path);
}

TStructStorageDocument::TStructStorageDocument(const char *path, bool readOnly,
                                               GetPasswdCallback callback)
    : TStructStorage(OpenFile(path, readOnly), readOnly, callback, path) {
    file_.reset(static_cast<TMyFileStream *>(Stream));
    Load();
}

TStructStorageDocument::TStructStorageDocument(TMyFileStream *file, const char *path,
                                               GetPasswdCallback callback)
    : TStructStorage(file, false, callback, path) {
    file_.reset(file);
    Load();
}

TStructStorageDocument *TStructStorageDocument::Create(const char *path,
                                                       GetPasswdCallback callback) {
    // The create mode takes the lock before it empties an existing file.
    return new TStructStorageDocument(new TMyCreateFile(path), path, callback);
}

TStructStorageDocument::~TStructStorageDocument() {
    Storage.StopWriteBehind(); // before file_ closes the file it syncs
}

std::unique_ptr<TMyStream> TStructStorageDocument::_NewReplacement() {
    // This document holds the file's lock already.
    return std::make_unique<TMyReplaceFile>(StorageName.c_str(), false);
}

void TStructStorageDocument::_CommitReplacement(std::unique_ptr<TMyStream> &replacement) {
    auto *file = static_cast<TMyReplaceFile *>(replacement.get());
    file->Commit();
    replacement.release();
    _SetStream(file);
    file_.reset(file); // closes the old file, whose name is gone
}

TBeginUpdate_StructStorage::~TBeginUpdate_StructStorage() noexcept(false) {
    container_.SetBuffered(buffered_);
    if (buffered_) return;
    if (std::uncaught_exceptions() > exceptions_) {
        try {
            container_.update();
        } catch (...) {
        }
        return;
    }
    container_.update();
}
