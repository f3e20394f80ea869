// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Tree operations of a folder: create, find, recycle bin, move, copy, sort,
// passwords and enumeration.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "entry.h"
#include "file_stream.h"
#include "my_exception.h"
#include "my_stream.h"
#include "pack_bridge.h"
#include "scope_key.h"
#include "struct_storage.h"

namespace {
constexpr int kMaxDepth = 2048; // the loader refuses deeper trees, so never build one

// Counts the owner links up to the root, so the root has depth 0, its direct children 1, and so
// on. kMaxDepth is compared with this number.
int Depth(const TFolderEntry *f) {
    int d = 0;
    for (; f->GetOwner(); f = f->GetOwner())
        ++d;
    return d;
}

// Gives the number of folder levels below f: 0 for a folder without subfolders, 2 when the longest
// chain is f/a/b. It keeps its own list of pending folders, so a deep tree costs heap memory
// instead of call stack.
int Height(const TFolderEntry *f) {
    struct Item {
        const TFolderEntry *f;
        int h;
    };
    int best = 0;
    std::vector<Item> todo{{f, 0}};
    while (!todo.empty()) {
        Item it = todo.back();
        todo.pop_back();
        best = std::max(best, it.h);
        for (int i = 0; i < it.f->GetFolderCount(); ++i)
            todo.push_back({it.f->FolderAt(i), it.h + 1});
    }
    return best;
}

// Shared by NewFolder and MoveTo, the two places here that can make the tree deeper. The path in
// the message is that of the folder that was to take the new child.
[[noreturn]] void TooDeep(const char *where, const TFolderEntry *f) {
    std::string params = "FolderPath = " + f->FullPath();
    throw EMyLocaleException("TFolderEntry.TooDeepErr", "Folders can not be nested this deep!",
                             where, params.c_str(), "Please keep the folder tree shallower.");
}

// Marked noreturn, so a caller can end on it without a return or an else branch.
[[noreturn]] void Raise(const char *id, const char *msg, const char *where,
                        const std::string &params = "", const char *comments = nullptr) {
    throw EMyLocaleException(id, msg, where, params.c_str(), comments);
}
} // namespace

// Name, duplicate and depth are checked before the folder is allocated, so a refusal leaves the
// tree unchanged. The new folder is appended after the existing ones; use MoveChild to place it
// elsewhere.
TFolderEntry *TFolderEntry::NewFolder(const char *name) {
    _CheckReadonly();
    MyTools::CheckFileNameOK(name);
    if (EntryExists(name))
        Raise("TFolderEntry.EntryExists", "The file/folder entry already exists!",
              "TFolderEntry::NewFolder(const char* foldername)",
              std::string("FolderName = ") + name,
              "The duplicate entry name is not allowed,please try another unique entry name.");
    // Depth(this) + 1 is the depth the new folder would get. A parent at depth 2047 may still take
    // a child, which lands on 2048; a parent at 2048 may not.
    if (Depth(this) + 1 > kMaxDepth)
        TooDeep("TFolderEntry::NewFolder(const char* foldername)", this);
    auto *f = new TFolderEntry(storage_, this, name);
    _AttachFolder(f, folders_.Count());
    _Changed();
    return f;
}

TFileEntry *TFolderEntry::NewFile(const char *name) {
    _CheckReadonly();
    MyTools::CheckFileNameOK(name);
    if (EntryExists(name))
        Raise("TFolderEntry.EntryExists", "The file/folder entry already exists!",
              "TFolderEntry::NewFile(const char* filename)", std::string("FileName = ") + name,
              "The duplicate entry name is not allowed,please try another unique entry name.");
    // A new file starts with the storage's default pack method and level. _CopyFileTo also creates
    // its target through this path.
    auto *f = new TFileEntry(storage_, this, name, storage_->GetDefPackMethod(),
                             storage_->GetDefPackLevel());
    _AttachFile(f, files_.Count());
    _Changed();
    return f;
}

// Straight from the name index: going through the list position would make
// every lookup in a wide folder a scan.
TFileEntry *TFolderEntry::GetFileByName(const char *name, bool create) {
    // The second argument of _FindChild picks the kind: 0 for files, 1 for folders. The
    // static_cast relies on it, as the index returns the common base type.
    if (_TEntryBase *e = _FindChild(name, 0)) return static_cast<TFileEntry *>(e);
    return create ? NewFile(name) : nullptr;
}

// An existing folder is handed out only after CheckPasswd, which throws on a wrong or cancelled
// password. A caller that gets a pointer can therefore use the folder; null means it does not
// exist and create was false.
TFolderEntry *TFolderEntry::GetFolderByName(const char *name, bool create,
                                            GetPasswdCallback callback) {
    if (_TEntryBase *e = _FindChild(name, 1)) {
        auto *f = static_cast<TFolderEntry *>(e);
        f->CheckPasswd(callback);
        return f;
    }
    return create ? NewFolder(name) : nullptr;
}

TFolderEntry *TFolderEntry::GetFolderAt(int index, GetPasswdCallback callback) {
    TFolderEntry *f = folders_.Get(index);
    // The password is checked after the lookup and before the pointer leaves, so access by
    // position follows the same rule as access by name.
    if (f) f->CheckPasswd(callback);
    return f;
}

bool TFolderEntry::DeleteFile(int index) {
    TFileEntry *f = files_.Get(index);
    if (!f) return false;
    // The content is released while the entry is still in the folder. The true given to _Detach
    // marks a deletion; MoveTo passes false there, because it goes on using the entry.
    f->FreeContent();
    _Detach(f, true, index);
    return true;
}

// Works together with DeleteFolder, which calls back into this method for its own subtree.
// Position 0 is deleted again and again, since the next entry moves up after each deletion.
void TFolderEntry::_DeleteTree() {
    while (files_.Count())
        DeleteFile(0);
    while (folders_.Count())
        DeleteFolder(0);
}

bool TFolderEntry::DeleteFolder(int index) {
    TFolderEntry *f = folders_.Get(index);
    if (!f) return false;
    // The test covers the whole subtree, not just this folder, and comes before the first
    // deletion. A locked branch deep inside therefore stops the call while the tree is still
    // complete.
    f->_CheckNotLocked("TFolderEntry::DeleteFolder()");
    f->_DeleteTree();
    _Detach(f, true, index);
    return true;
}

// Deletes the entries marked as removed, here and, when recursive, in the subfolders that stay. A
// removed folder goes with its whole contents, whether or not these carry the mark themselves.
void TFolderEntry::Purge(bool recursive) {
    _CheckReadonly();
    std::vector<TFolderEntry *> todo{this};
    while (!todo.empty()) {
        TFolderEntry *f = todo.back();
        todo.pop_back();
        // The index advances only past entries that stay. With files 0 and 1 of three marked, i
        // remains 0 for two deletions and then steps to 1, past the survivor; advancing after a
        // deletion would skip the entry that moved up.
        for (int i = 0; i < f->files_.Count();) {
            if (f->files_[i]->IsRemoved())
                f->DeleteFile(i);
            else
                ++i;
        }
        for (int i = 0; i < f->folders_.Count();) {
            TFolderEntry *sub = f->folders_[i];
            if (sub->IsRemoved()) {
                f->DeleteFolder(i);
                continue;
            }
            // Only surviving subfolders are queued, so the list does not hold a pointer to a
            // folder deleted in this loop.
            if (recursive) todo.push_back(sub);
            ++i;
        }
    }
    _Changed();
}

// --- recycle bin -----------------------------------------------------------

bool _TEntryBase::MarkRemoved() {
    // The free name below is sought among the siblings, through owner_. The root has no owner and
    // so can't be put in the recycle bin.
    if (!owner_) {
        std::string params = std::string("OldName = ") + name_.c_str() + "\nNewName = ";
        Raise("_TEntryBase.RenameRootErr", "Can't rename root folder!", "_TEntryBase::_SetName()",
              params);
    }
    _CheckReadonly();
    std::string base = name_.c_str();
    // An earlier removal suffix is cut off, so suffixes do not pile up: "a.txt.~.3" gives the base
    // "a.txt" and not "a.txt.~.3.~.1".
    int cut = TMyString(name_.c_str()).rfind(".~.", true);
    if (cut >= 0) base.resize(size_t(cut));
    std::string candidate;
    // Several removed entries of one name can lie side by side. If "a.txt.~.1" is taken, the
    // second round tries "a.txt.~.2", and so on to the first free number.
    for (long long k = 1;; ++k) {
        candidate = base + ".~." + std::to_string(k);
        if (!owner_->EntryExists(candidate.c_str())) break;
    }
    // Rename and mark as one change: the write of the FAT waits for the bit.
    bool buffered = storage_->IsBuffered();
    storage_->SetBuffered(true);
    try {
        _SetName(candidate.c_str());
    } catch (...) {
        // A failed rename must not leave the storage buffered. The removed bit has not been set at
        // this point, so the entry does not look removed under its old name.
        storage_->SetBuffered(buffered);
        throw;
    }
    storage_->SetBuffered(buffered);
    attr_ |= kAttrRemoved;
    _Changed();
    return true;
}

// Counterpart of MarkRemoved: takes the suffix off again and clears the mark. Returns false, with
// nothing changed, for an entry that is not marked.
bool _TEntryBase::Unremove() {
    if (!(attr_ & kAttrRemoved)) return false;
    _CheckReadonly();
    int p = TMyString(name_.c_str()).find(".~.", 0, false);
    // For "a.txt.~.2" the find gives 5, and the first five characters are the name to restore. A
    // name that starts with the marker has nothing in front of it and is kept.
    if (p > 0 && owner_) {
        std::string original(name_.c_str(), size_t(p));
        // If the old name has been taken meanwhile, the entry keeps its suffixed name. It is still
        // restored, as the bit is cleared below in either case.
        if (!owner_->EntryExists(original.c_str())) {
            bool buffered = storage_->IsBuffered();
            storage_->SetBuffered(true);
            try {
                _SetName(original.c_str());
            } catch (...) {
                storage_->SetBuffered(buffered);
                throw;
            }
            storage_->SetBuffered(buffered);
        }
    }
    attr_ &= ~kAttrRemoved;
    _Changed();
    return true;
}

// --- reorder, move, copy ---------------------------------------------------

int TFolderEntry::MoveChild(_TEntryBase *entry, int index) {
    _CheckReadonly();
    if (!entry) return -1;
    int cur;
    if (!entry->IsFolder()) {
        cur = IndexOfFileEntry(static_cast<TFileEntry *>(entry));
        if (cur < 0) return -1;
        // An index out of range is pulled to the nearest end: in a list of four, -5 becomes 0 and
        // 99 becomes 3. The list holds at least the entry just found, so the upper bound is not
        // below the lower one, as std::clamp requires.
        int to = std::clamp(index, 0, files_.Count() - 1);
        // Moving an entry to the place it already has changes nothing, so no change is reported to
        // the storage.
        if (to != cur) {
            files_.Move(cur, to);
            _Changed();
        }
        return to;
    }
    cur = IndexOfFolderEntry(static_cast<TFolderEntry *>(entry));
    if (cur < 0) return -1;
    int to = std::clamp(index, 0, folders_.Count() - 1);
    if (to != cur) {
        folders_.Move(cur, to);
        _Changed();
    }
    return to;
}

// Draws names until one is free among the children. The number lies in 0 to 32767, so 255 gives
// "cpmv.00ff"; the nine characters and the terminator fit the buffer. The name passed in is
// overwritten, not used as a base.
bool TFolderEntry::MakeUniqueName(std::string &out) const {
    char buf[16];
    do {
        snprintf(buf, sizeof buf, "cpmv.%04x", unsigned(rand() % 32768));
    } while (EntryExists(buf));
    out = buf;
    return true;
}

// Called on the destination with the name of the entry arriving there.
void TFolderEntry::_ResolveClash(std::string &name, int32_t options, GetPasswdCallback callback) {
    if (!EntryExists(name.c_str())) return;
    if (options & 1) {
        MakeUniqueName(name);
        return;
    }
    if (options & 2) {
        // Folders are tried first and through the password check: a protected folder can't be
        // pushed aside by someone who fails to open it, since the exception ends the operation
        // before MarkRemoved.
        _TEntryBase *victim = GetFolderByName(name.c_str(), false, callback);
        if (!victim) victim = GetFileByName(name.c_str(), false);
        if (victim) victim->MarkRemoved();
        return;
    }
    Raise("TFolderEntry.ActionOnExistErr", "Undefined action on entry existing!",
          "TFolderEntry::MoveTo()");
}

// The order matters: the parameters, target and depth are checked, then contents are stored anew
// where the scope changes, then a name clash is settled, and only then is the entry taken out of
// this folder.
_TEntryBase *TFolderEntry::MoveTo(_TEntryBase *entry, TFolderEntry *destination, int index,
                                  int32_t options, GetPasswdCallback callback) {
    const char *where = "TFolderEntry::MoveTo()";
    _CheckReadonly();
    if (!entry || !destination)
        Raise("TFolderEntry.MoveParamErr", "Invalid parameters detected!", where,
              "FolderPath = " + FullPath() + "\nFolderCaption=" + GetHint());
    if (!EntryExists(entry->GetName()) || entry->GetOwner() != this)
        Raise("TFolderEntry.MoveFileNotExist", "The entry you want to move does not exist!", where,
              std::string("EntryName = ") + entry->GetName() +
                  "\nEntryCaption = " + entry->GetHint());
    // Within one folder a move is a mere reorder: there is no name clash, so options and callback
    // play no part.
    if (destination == this) {
        int r = MoveChild(entry, index);
        return r < 0 ? nullptr : entry;
    }
    if (entry->IsFolder()) {
        auto *folder = static_cast<TFolderEntry *>(entry);
        // A folder placed inside its own subtree would form a ring of owners that is cut off from
        // the root.
        if (destination->IsSelfOrBelow(folder))
            Raise("TFolderEntry.MoveToSubErr", "Can't move the entry downto its sub folder!",
                  where);
        // The moved folder lands one level below the destination and brings its own levels along.
        // With the destination at 2046, a folder of height 1 ends at 2048 and passes, while one of
        // height 2 is refused.
        if (Depth(destination) + 1 + Height(folder) > kMaxDepth) TooDeep(where, destination);
    }
    destination->_CheckReadonly(false); // a locked branch takes nothing in
    // Sealed contents are bound to the key of their scope: over the border of
    // an encrypted branch every moved content is stored anew for the
    // destination's scope (sealed with its key, or opened), into chains of its
    // own, before anything moves. A failure frees those and leaves the tree as
    // it was; after the move the files take them in one step that cannot
    // fail, so the next save has the whole move or none of it. A branch with
    // a key of its own, and what it holds, keeps its bytes.
    TBeginUpdate_StructStorage update(*storage_);
    struct TRestored {
        std::vector<std::pair<TFileEntry *, std::unique_ptr<TFileEntry>>> files;
        bool taken = false;
        // Runs on normal exit and on an exception alike. Until taken is set, the newly stored
        // chains belong to nobody else, so they are released here.
        ~TRestored() {
            if (taken) return;
            for (auto &f : files)
                f.second->FreeContent();
        }
    } restored;
    // Equal scope keys mean that both places share one scope, or that both have none, and the
    // stored bytes can stay as they are.
    if (EffectiveScopeKey() != destination->EffectiveScopeKey())
        for (TFileEntry *f : _ContentsOfScope(entry))
            restored.files.emplace_back(f, _StoredFor(*f, destination));
    std::string name = entry->GetName();
    // Comes after the contents are stored, so a failure there has not yet sent an entry of the
    // destination to the recycle bin. The name changes only under bit 1, which leaves the existing
    // entry alone, so the read-only refusal that follows has nothing to undo.
    destination->_ResolveClash(name, options, callback);
    // The name is checked before anything moves, so a refusal leaves the tree as it was.
    if (name != entry->GetName()) entry->_CheckReadonly();
    _Detach(entry, false);
    std::string old = entry->GetName();
    // Set between detach and attach, so the destination takes the entry in under its final name.
    entry->name_ = name.c_str();
    // A negative index means the front here, and one past the end means the end. Copies differ:
    // there a negative index leaves the new entry last.
    int at = index < 0 ? 0 : index;
    if (entry->IsFolder()) {
        destination->_AttachFolder(static_cast<TFolderEntry *>(entry),
                                   std::min(at, destination->folders_.Count()));
    } else {
        destination->_AttachFile(static_cast<TFileEntry *>(entry),
                                 std::min(at, destination->files_.Count()));
    }
    for (auto &f : restored.files)
        f.first->_AdoptContent(*f.second);
    // Set only after the files have adopted their new contents; otherwise the destructor would
    // free chains that are now in use.
    restored.taken = true;
    _Changed();
    return entry;
}

// Makes this folder an encrypted branch with the same key and record as the source. Call it before
// copying files in, since their contents are stored for the scope they arrive in. Does nothing if
// the source has no open key of its own or this is the root.
void TFolderEntry::_TakeScopeOf(const TFolderEntry &source) {
    if (!source.scopeKey_ || !owner_) return;
    auto scope = std::make_unique<TScopeKey>();
    scope->Record = source.scopeKey_->Record;
    // The key bytes are duplicated, so the two branches own separate keys and records. A later
    // password change on one leaves the other's record alone.
    std::memcpy(scope->Key.Data(), source.scopeKey_->Key.Data(), QbxCrypto::kKeyBytes);
    scopeKey_ = std::move(scope);
    unlocked_ = true;
}

// Collects the files whose contents must be stored anew when entry changes scope. If entry is
// itself an encrypted branch the result is empty, as the walk stops at its first step.
std::vector<TFileEntry *> TFolderEntry::_ContentsOfScope(_TEntryBase *entry) {
    std::vector<TFileEntry *> out;
    auto add = [&out](TFileEntry *f) {
        // Files with a negative stream id are left out; a move takes them along without storing
        // anything.
        if (f->GetStreamID() >= 0) out.push_back(f);
    };
    if (!entry->IsFolder()) {
        add(static_cast<TFileEntry *>(entry));
        return out;
    }
    std::vector<TFolderEntry *> todo{static_cast<TFolderEntry *>(entry)};
    while (!todo.empty()) {
        TFolderEntry *f = todo.back();
        todo.pop_back();
        // A branch with a key of its own (open or locked) keeps its contents.
        if (f->IsEncryptedBranch()) continue;
        for (int i = 0; i < f->files_.Count(); ++i)
            add(f->files_[i]);
        for (int i = 0; i < f->folders_.Count(); ++i)
            todo.push_back(f->folders_[i]);
    }
    return out;
}

// Builds a second file entry holding the same content, stored for the destination's scope. The
// source file is only read, so dropping the result leaves it as it was.
std::unique_ptr<TFileEntry> TFolderEntry::_StoredFor(const TFileEntry &file,
                                                     TFolderEntry *destination) {
    // The form the content is packed in: a sealed one's inner kind, named in
    // its stream's header (checked when it is opened below).
    int32_t method = file.GetPackMethod();
    if (method == kSealedPackMethod) {
        // Only the stream's head is kept; the checksum is checked as the rest passes.
        struct THead final : TMyStream {
            char bytes[8] = {};
            int taken = 0, position = 0;
            const char *GetName() const override { return "sealed stream head"; }
            int _read(void *, int) override { return 0; }
            int _write(const void *buffer, int length) override {
                // Keeps the first eight bytes and lets the rest pass. Writes of 5 and then 10
                // bytes store 5 and 3, and later ones store none. The full length is returned each
                // time, so the sender does not see a short write and goes on to the end.
                const int n = std::min(length, int(sizeof bytes) - taken);
                if (n > 0) std::memcpy(bytes + taken, buffer, size_t(n));
                taken += std::max(n, 0);
                position += length;
                return length;
            }
            int _SetSize(int size) override { return size; }
            int seek(int, int) override { return position; }
        } head;
        file.CopyTo(head);
        // The kind is the second four-byte field of the head. It stays -1 if fewer than eight
        // bytes arrived. The values -1, 0 and 255 are reused as the method; a different one falls
        // back to the storage's default.
        int32_t kind = -1;
        if (head.taken == int(sizeof head.bytes)) std::memcpy(&kind, head.bytes + 4, 4);
        method = kind == -1 || kind == 0 || kind == 255 ? kind : storage_->GetDefPackMethod();
    }
    // Owned by the destination (not in its lists), so it is stored with the
    // destination's key; it takes the file's place only after the move.
    auto stored = std::make_unique<TFileEntry>(storage_, destination, file.GetName(), method,
                                               file.GetPackLevel());
    const std::unique_ptr<TMyStream> content = file.NewTransitBuffer();
    file.DecompressTo(*content);
    // Filling the buffer leaves its position at the end; without the rewind StoreFrom would start
    // reading there.
    content->seek(0, 0);
    stored->StoreFrom(*content);
    return stored;
}

// A destination inside the copied folder would be part of the source being walked, so the copy
// would meet its own output.
void TFolderEntry::_CheckNotSelfCopy(const TFolderEntry *destination, const char *where) const {
    if (destination->IsSelfOrBelow(this))
        Raise("TFolderEntry.CopyToSubErr", "Can't copy the folder into itself or its sub folder!",
              where, "FolderPath = " + FullPath() + "\nDestPath = " + destination->FullPath());
}

_TEntryBase *TFolderEntry::CopyTo(_TEntryBase *entry, TFolderEntry *destination, int index,
                                  int32_t options, GetPasswdCallback callback) {
    const char *where = "TFolderEntry::CopyTo()";
    if (!entry || !destination)
        Raise("TFolderEntry.CopyEntryParamErr", "Invalid parameters detected!", where);
    // Without bit 1 a copy into the same folder is a no-op. The result is then the destination
    // folder itself, not a new entry, so a caller must not treat it as the copy.
    if (destination == this && !(options & 1)) return destination;
    int fi = IndexOfFile(entry->GetName());
    if (fi < 0 && IndexOfFolder(entry->GetName()) < 0)
        Raise("TFolderEntry.CopyEntryNotExist", "The entry you want to copy does not exist!",
              where);
    if (entry->IsFolder()) {
        static_cast<TFolderEntry *>(entry)->_CheckNotSelfCopy(destination, where);
        static_cast<TFolderEntry *>(entry)->_CheckNotLocked(where);
    }
    // Refuses a locked destination before the clash handling touches it. For other destinations
    // the write check comes with NewFile or NewFolder.
    if (destination->IsLockedBranch()) destination->_CheckReadonly(false);
    if (fi >= 0) return _CopyFileTo(files_[fi], destination, index, options, callback);
    return _CopyFolderTo(folders_[IndexOfFolder(entry->GetName())], destination, index, options,
                         callback);
}

_TEntryBase *TFolderEntry::_CopyFileTo(TFileEntry *file, TFolderEntry *destination, int index,
                                       int32_t options, GetPasswdCallback callback) {
    const char *where = "TFolderEntry::_CopyFileTo()";
    if (!file || !destination)
        Raise("TFolderEntry.CopyFileParamErr", "Invalid parameters detected!", where);
    if (destination == this && !(options & 1)) return destination;
    if (file->GetOwner() != this)
        Raise("TFolderEntry.CopyFileNotExist", "The file you want to copy does not exist!", where);
    std::string name = file->GetName();
    destination->_ResolveClash(name, options, callback);
    // The clash has been settled, so the name is free and this creates a new file at the end of
    // the list.
    TFileEntry *target = destination->GetFileByName(name.c_str(), true);
    if (!target) return nullptr;
    if (index >= 0) destination->MoveChild(target, index);
    target->CopyContentFrom(file);
    // Attributes come after the content, because a copied read-only attribute could refuse the
    // content.
    target->CopyAttributesFrom(*file);
    return target;
}

_TEntryBase *TFolderEntry::_CopyFolderTo(TFolderEntry *folder, TFolderEntry *destination, int index,
                                         int32_t options, GetPasswdCallback callback) {
    const char *where = "TFolderEntry::_CopyFolderTo()";
    if (!folder || !destination)
        Raise("TFolderEntry.CopyFolderParamErr", "Invalid parameters detected!", where);
    if (destination == this && !(options & 1)) return destination;
    if (folder->GetOwner() != this)
        Raise("TFolderEntry.CopyFolderNotExist", "The folder you want to copy does not exist!",
              where);
    folder->_CheckNotSelfCopy(destination, "TFolderEntry::CopyTo()");
    folder->_CheckNotLocked(where);
    if (destination->IsLockedBranch()) destination->_CheckReadonly(false);
    std::string name = folder->GetName();
    destination->_ResolveClash(name, options, callback);
    TFolderEntry *target = destination->GetFolderByName(name.c_str(), true, callback);
    if (!target) return nullptr;
    if (index >= 0) destination->MoveChild(target, index);
    // Must precede CopyContents: files copied in are stored for the scope of the target, so the
    // key has to be in place first.
    target->_TakeScopeOf(*folder);
    if (!folder->CopyContents(target, options, callback)) return nullptr;
    target->CopyAttributesFrom(*folder);
    // Taking over the hash lets the copy open with the same password, without the password being
    // known here. It is set after the contents, together with the unlocked state.
    target->pwdHash_ = folder->pwdHash_;
    target->unlocked_ = folder->unlocked_;
    return target;
}

// Copies the children of this folder into destination, which keeps its own name and attributes.
// Bit 4 of options includes removed files and bit 8 removed folders; without them the recycle bin
// is left behind.
bool TFolderEntry::CopyContents(TFolderEntry *destination, int32_t options,
                                GetPasswdCallback callback) {
    if (!destination || destination == this)
        Raise("TFolderEntry.CopyFolderParamErr", "Invalid parameters detected!",
              "TFolderEntry::_CopyFolderTo()");
    _CheckNotSelfCopy(destination, "TFolderEntry::CopyTo()");
    // Iterative, so deep trees do not exhaust the stack. A finishing job copies
    // a folder's attributes after its contents, as a read-only attribute would
    // otherwise refuse the copies into it.
    struct Job {
        TFolderEntry *from, *to;
        bool finish;
    };
    std::vector<Job> todo{{this, destination, false}};
    while (!todo.empty()) {
        Job job = todo.back();
        todo.pop_back();
        TFolderEntry *src = job.from;
        if (job.finish) {
            job.to->CopyAttributesFrom(*src);
            job.to->pwdHash_ = src->pwdHash_;
            job.to->unlocked_ = src->unlocked_;
            continue;
        }
        int files = src->files_.Count();
        for (int i = 0; i < files; ++i) {
            TFileEntry *f = src->files_.Get(i);
            if (!f || (f->IsRemoved() && !(options & 4))) continue;
            // Index -1 leaves each copy at the end of the target's list, so the files arrive in
            // source order.
            src->_CopyFileTo(f, job.to, -1, options, callback);
        }
        int folders = src->folders_.Count();
        std::vector<Job> subs;
        for (int i = 0; i < folders; ++i) {
            // Each subfolder passes its password check before its contents are queued. A refused
            // password throws and ends the whole copy.
            TFolderEntry *sub = src->GetFolderAt(i, callback);
            if (!sub || (sub->IsRemoved() && !(options & 8))) continue;
            std::string name = sub->GetName();
            job.to->_ResolveClash(name, options, callback);
            TFolderEntry *target = job.to->GetFolderByName(name.c_str(), true, callback);
            if (target) target->_TakeScopeOf(*sub);
            subs.push_back({sub, target, false});
        }
        // Depth first in list order, like a recursive walk.
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
            todo.push_back({it->from, it->to, true});
            todo.push_back(*it);
        }
    }
    return true;
}

// --- passwords -------------------------------------------------------------

void TFolderEntry::CheckPasswd(GetPasswdCallback callback) {
    if (lockedBranch_) {
        // No password opens a damaged key record: nothing is asked.
        _CheckKeyRecord();
        // An encrypted branch asks with the same prompt; its answer opens it.
        // Without a prompt it fails as a folder password does.
        if (!callback)
            Raise("TFolderEntry.IncorrectPasswd", "Incorrect folder password !",
                  "TFolderEntry::CheckPasswd(GetPasswdCallback getpwd)",
                  "FolderPath = " + FullPath() + "\nFolderCaption = " + GetHint(),
                  "The password is case sensitive, please check the 'CapsLock' key status.");
        const char *answer = nullptr;
        try {
            std::string path = FullPath();
            answer = callback(path.c_str(), GetHint(), 0);
        } catch (...) {
            // An exception from the prompt counts as a cancel for an encrypted branch.
            answer = nullptr;
        }
        if (!answer)
            Raise("QBX.PasswdCanceled", "Password entering canceled!",
                  "TFolderEntry::CheckPasswd(GetPasswdCallback getpwd)");
        UnlockBranch(answer, strlen(answer));
        return;
    }
    // A hash of 0 stands for no password. A folder opened once does not ask again while unlocked_
    // stays set.
    if (unlocked_ || pwdHash_ == 0) return;
    const char *answer = nullptr;
    if (callback) {
        std::string path;
        try {
            path = FullPath();
            answer = callback(path.c_str(), GetHint(), 0);
        } catch (...) {
            // Unlike in the encrypted case, a throwing prompt is not reported as a cancel here;
            // the answer goes on to the hash comparison.
            answer = "";
        }
        if (!answer)
            Raise("QBX.PasswdCanceled", "Password entering canceled!",
                  "TFolderEntry::CheckPasswd(GetPasswdCallback getpwd)");
    }
    _CheckPasswd(answer);
}

void TFolderEntry::_CheckPasswd(const char *password) {
    if (unlocked_ || pwdHash_ == 0) return;
    if (PasswordHash(password) != pwdHash_)
        Raise("TFolderEntry.IncorrectPasswd", "Incorrect folder password !",
              "TFolderEntry::_CheckPasswd(const char* pwd)",
              "FolderPath = " + FullPath() + "\nFolderCaption = " + GetHint(),
              "The password is case sensitive, please check the 'CapsLock' key status.");
    unlocked_ = true;
}

bool TFolderEntry::SetPasswd(const char *password) {
    _CheckReadonly();
    // An encrypted branch stores no fast hash: one set here would be dropped
    // at the save while the call reported success.
    if (IsEncryptedBranch())
        Raise("TFolderEntry.EncryptedBranch",
              "The branch is encrypted: its password is the encryption password !",
              "TFolderEntry::SetPasswd()", "FolderPath = " + FullPath(),
              "Change the encryption password, or decrypt the branch first.");
    uint32_t hash = PasswordHash(password);
    // Setting the same password again does not mark the storage as modified, so it gives no reason
    // to save.
    if (hash != pwdHash_) {
        pwdHash_ = hash;
        storage_->SetModified();
    }
    // Whoever has just set the password is not asked for it in return.
    unlocked_ = true;
    return true;
}

// --- sorting ---------------------------------------------------------------

namespace {
[[noreturn]] void SortParamErr(const char *where) {
    throw EMyLocaleException("", "Fatal error: invalid sorting parameters.", where, nullptr,
                             nullptr);
}

// Compares captions byte by byte up to the first difference. The shorter of "ab" and "abc" sorts
// first, as its terminator 0 is the smaller byte. Case matters as in "a" against "B": 97 is above
// 66, but folded to upper case 65 is below 66.
int _Compare_EntryCaption(const TFolderEntry *a, const TFolderEntry *b, bool ascending,
                          bool caseSensitive) {
    if (!a || !b) SortParamErr("Quorvid::_Compare_EntryCaption()");
    // Read as unsigned, because toupper is defined for unsigned char values and EOF; a plain char
    // above 127 could arrive as a negative number.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(a->GetHint());
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b->GetHint());
    int r = 0;
    for (;; ++p, ++q) {
        unsigned c = caseSensitive ? *p : unsigned(toupper(*p));
        unsigned d = caseSensitive ? *q : unsigned(toupper(*q));
        if (c != d) {
            r = c < d ? -1 : 1;
            break;
        }
        if (!c) break;
    }
    return ascending ? r : -r;
}

// Uses comparisons and not a difference, so distant times can't overflow the int result. Equal
// times give 0 in both directions.
int CompareTimes(TFileTime x, TFileTime y, bool ascending) {
    int r = x < y ? -1 : (x > y ? 1 : 0);
    return ascending ? r : -r;
}

// The unnamed last parameter has no use for times; it is there so that the function fits the
// pointer type _Sort takes.
int _Compare_EntryCreateTime(const TFolderEntry *a, const TFolderEntry *b, bool ascending, bool) {
    if (!a || !b) SortParamErr("Quorvid::_Compare_EntryCreateTime()");
    return CompareTimes(a->GetCreateTime(), b->GetCreateTime(), ascending);
}

int _Compare_EntryModifyTime(const TFolderEntry *a, const TFolderEntry *b, bool ascending, bool) {
    if (!a || !b) SortParamErr("Quorvid::_Compare_EntryModifyTime()");
    return CompareTimes(a->GetModifyTime(), b->GetModifyTime(), ascending);
}
} // namespace

// Bubble sort over the subfolders; files keep their order. Only a result above 0 swaps, so folders
// that compare equal stay in their former order. Returns the number of swaps, including those of
// the subfolders when recursive.
int TFolderEntry::_Sort(int (*compare)(const TFolderEntry *, const TFolderEntry *, bool, bool),
                        bool ascending, bool caseSensitive, bool recursive) {
    _CheckReadonly();
    int swaps = 0;
    int end = folders_.Count();
    while (end > 1) {
        int lastSwap = 0;
        for (int i = 1; i < end; ++i) {
            if (compare(folders_[i - 1], folders_[i], ascending, caseSensitive) > 0) {
                folders_.Swap(i - 1, i);
                ++swaps;
                lastSwap = i;
            }
        }
        // Everything from the last swap onwards is already in place. For 3,1,2,4 the first pass
        // swaps at 1 and 2 and gives 1,2,3,4, so end drops from 4 to 2; the next pass swaps
        // nothing, end becomes 0 and the loop stops after two swaps.
        end = lastSwap;
    }
    // At this point swaps counts this folder alone. An order that was already right does not mark
    // the storage as modified.
    if (swaps) storage_->SetModified();
    if (recursive)
        for (int i = 0; i < folders_.Count(); ++i)
            swaps += folders_[i]->_Sort(compare, ascending, caseSensitive, true);
    return swaps;
}

int TFolderEntry::SortByHint(bool ascending, bool caseSensitive, bool recursive) {
    return _Sort(_Compare_EntryCaption, ascending, caseSensitive, recursive);
}
int TFolderEntry::SortByCreateTime(bool ascending, bool recursive) {
    return _Sort(_Compare_EntryCreateTime, ascending, false, recursive);
}
int TFolderEntry::SortByModifyTime(bool ascending, bool recursive) {
    return _Sort(_Compare_EntryModifyTime, ascending, false, recursive);
}

// --- enumeration -----------------------------------------------------------

bool TFolderEntry::EnumChildren(EnumEntriesCallback callback, bool recursive, intptr_t user) const {
    if (!callback) return true;
    for (int i = 0; i < files_.Count(); ++i) {
        const TFileEntry *f = files_[i];
        if (!callback(0, f->GetName(), f->GetHint(), f->GetAttr(), user)) return false;
    }
    for (int i = 0; i < folders_.Count(); ++i) {
        const TFolderEntry *f = folders_[i];
        if (!callback(1, f->GetName(), f->GetHint(), f->GetAttr(), user)) return false;
        if (recursive && !f->EnumChildren(callback, true, user)) return false;
    }
    return true;
}

// --- Encrypted branches ------------------------------------------------------

bool TFolderEntry::HoldsLockedBranch() const {
    std::vector<const TFolderEntry *> todo{this};
    while (!todo.empty()) {
        const TFolderEntry *f = todo.back();
        todo.pop_back();
        if (f->lockedBranch_) return true;
        for (int i = 0; i < f->folders_.Count(); ++i)
            todo.push_back(f->folders_[i]);
    }
    return false;
}

void TFolderEntry::_CheckNotLocked(const char *where) const {
    if (!HoldsLockedBranch()) return;
    // Its children are not known until its password is given: copying would
    // drop them, deleting would leave their chains behind.
    Raise("TFolderEntry.BranchLocked", "The encrypted branch is not opened yet!", where,
          "FolderPath = " + FullPath(), "Enter the branch with its password first.");
}

void TFolderEntry::_CheckKeyRecord() const {
    if (!lockedBranch_ || !lockedBranch_->RecordDamaged) return;
    std::string params = "FolderPath = " + FullPath();
    if (!lockedBranch_->Damage.empty()) params += "\n" + lockedBranch_->Damage;
    Raise("TQbxCrypto.DamagedKeyRecord", "The key record of the encrypted branch is damaged !",
          "TFolderEntry::UnlockBranch()", params,
          "The branch cannot be opened; it is kept as it is. Open a backup of the document to "
          "read it.");
}

// Opens the branch in stages: unwrap the key, open the sealed child list, load and check the
// children, and only then swap the locked state for the open one. Does nothing on a folder that is
// not locked.
void TFolderEntry::UnlockBranch(const char *password, size_t length) {
    if (!lockedBranch_) return;
    const char *where = "TFolderEntry::UnlockBranch()";
    _CheckKeyRecord();
    TLockedBranch &locked = *lockedBranch_;
    QbxCrypto::TSecretKey key;
    try {
        key = QbxCrypto::UnwrapKey(locked.Record, password ? password : "", password ? length : 0);
    } catch (const EMyLocaleException &e) {
        // Only the wrong password is reworded, with the same id an ordinary folder uses, so
        // callers handle both alike. Other errors pass through unchanged.
        if (std::string(e.Id()) != "TQbxCrypto.IncorrectPasswd") throw;
        Raise("TFolderEntry.IncorrectPasswd", "Incorrect folder password !", where,
              "FolderPath = " + FullPath() + "\nFolderCaption = " + GetHint(),
              "The password is case sensitive, please check the 'CapsLock' key status.");
    }
    TMyMemoryStream sealed(512), plain(512);
    // Overwrites the opened child list on success and on failure. It is declared after plain and
    // so destroyed before it, while the memory still exists; explicit_bzero is not optimized away
    // as a plain memset might be.
    struct TWipe {
        TMyMemoryStream &m;
        ~TWipe() {
            if (m.GetSize()) explicit_bzero(m.Memory(), size_t(m.GetSize()));
        }
    } wipe{plain};
    if (!locked.Sealed.empty()) sealed.write(locked.Sealed.data(), int(locked.Sealed.size()));
    sealed.seek(0, 0);
    // The same count that Depth gives for this folder. The loader needs it because the children
    // continue the tree from here, not from the root.
    int depth = 0;
    for (const TFolderEntry *f = owner_; f; f = f->owner_)
        ++depth;
    try {
        QbxCrypto::OpenStream(key, QbxCrypto::BranchBinding(locked.Record), sealed, plain, -1,
                              int64_t(locked.Sealed.size()));
        plain.seek(0, 0);
        _LoadChildren(plain, depth);
        // Bytes left over mean that the list does not match what was parsed, so it is treated as
        // damage even though the children loaded.
        if (plain.GetAvailable() != 0)
            Raise("MyStructStorage.DamagedRecord", "Damaged entry record found in the FAT !", where,
                  "Problem = bytes after the branch's children",
                  "The file is probably corrupted. It has not been changed; open a backup of it.");
        storage_->_CheckStreamLinks();
    } catch (...) {
        // Nothing of a damaged branch is shown: it stays locked as it was.
        while (folders_.Count())
            folders_.Remove(folders_.Count() - 1, true);
        while (files_.Count())
            files_.Remove(files_.Count() - 1, true);
        // The name index must not outlive the entries just removed, or a lookup could return one
        // of them.
        names_.reset();
        throw;
    }
    auto scope = std::make_unique<TScopeKey>();
    // The record is copied before lockedBranch_ is reset, since locked refers to the object that
    // the reset destroys.
    scope->Record = locked.Record;
    scope->Key = std::move(key);
    scopeKey_ = std::move(scope);
    lockedBranch_.reset();
    // An index made while the branch was locked would not know the children loaded now.
    names_.reset();
    unlocked_ = true;
}

// Wraps the existing key under the new password, so the key and the contents sealed with it stay
// the same and only the record changes. The branch must be open, because a locked one has no key
// here to wrap.
void TFolderEntry::ChangeBranchPassword(const char *password, size_t length,
                                        const QbxCrypto::TKdfParams &params) {
    _CheckReadonly(false);
    const char *where = "TFolderEntry::ChangeBranchPassword()";
    if (!scopeKey_ || !owner_)
        Raise("TFolderEntry.NotEncrypted", "The folder is not an open encrypted branch!", where,
              "FolderPath = " + FullPath());
    // The old record is replaced only once WrapKey has returned, so an exception leaves the former
    // password in force.
    scopeKey_->Record =
        QbxCrypto::WrapKey(scopeKey_->Record, scopeKey_->Key, password, length, params);
    _Changed(); // the new record goes with the next save (at once when unbuffered)
}
