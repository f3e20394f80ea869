// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "my_exception.h"
#include "my_stream.h"
#include "scope_key.h"
#include "struct_storage.h"

namespace {
// The root loads at depth 0 and each level adds one, so depth 2048 still loads and 2049 is
// refused. Load and _LoadChildren call each other once per level, so this limit also bounds the
// call stack that a file can make them use.
constexpr int kMaxDepth = 2048; // deeper nesting in a file is treated as damage

// Serves the common part and the file records, where 1 is the one accepted version. Folder records
// test their own byte, because there 2 is also valid.
void CheckVersion(TMyStream &s) {
    uint8_t v = s.ReadByte();
    if (v != 1) MyStructStorageLaterVersion(v);
}

// The stream is asked for its remaining size at the moment of the throw, so the report shows how
// far loading got. Callers rely on this not returning: they go on to use the count or length they
// have just tested.
[[noreturn]] void BadRecord(const char *what, int64_t value, TMyStream &s) {
    std::string params = std::string("Problem = ") + what + "\nValue = " + std::to_string(value) +
                         "\nAvailableSize = " + std::to_string(s.GetAvailable());
    throw EMyLocaleException(
        "MyStructStorage.DamagedRecord", "Damaged entry record found in the FAT !",
        "MyStructStorage::_LoadFromStream()", params.c_str(),
        "The file is probably corrupted. It has not been changed; open a backup of it.");
}

// The smallest possible records: a count larger than the bytes left can only
// come from a damaged file.
constexpr int kMinCommon = 1 + 5 + 5 + 4 + 4 + 8 + 8 + 4;
// The common part is at least 39 bytes with empty texts and no extras, so a file record takes at
// least 1 + 39 + 20 = 60 bytes. The 20 are the five 4-byte fields that TFileEntry::Save appends.
constexpr int kMinFile = 1 + kMinCommon + 20;
// 1 + 39 + 12 = 52 bytes: the 12 are the password hash and the two child counts of an empty
// folder. A new field in a record must be added here too, or the count checks in _LoadChildren
// become looser than they could be.
constexpr int kMinFolder = 1 + kMinCommon + 12;

// The low half goes first: 0x0000000100000002 is written as 2, then 1. ReadTime depends on this
// order.
void WriteTime(TMyStream &s, TFileTime t) {
    s.WriteUInt32(uint32_t(t));
    s.WriteUInt32(uint32_t(t >> 32));
}
TFileTime ReadTime(TMyStream &s) {
    // The halves are read in two statements to fix their order, and into 64-bit variables because
    // shifting a 32-bit value by 32 is undefined.
    uint64_t lo = s.ReadUInt32();
    uint64_t hi = s.ReadUInt32();
    return lo | (hi << 32);
}
} // namespace

namespace {

// The text record of a name, as TMyString::SaveToStream writes one.
void SaveText(TMyStream &s, const char *text) {
    // The key is 1 to 126, or 255 in place of 0, so it is never 0 and every text byte is changed
    // by the XOR. It is stored in front of the length, and a reader needs it to get the text back.
    unsigned char key = (unsigned char)(rand() % 127);
    if (key == 0) key = 255;
    const int32_t len = int32_t(strlen(text));
    s.write(&key, 1);
    s.WriteInt32(len);
    // An empty text is just the key and a zero length, 5 bytes, which is the size kMinCommon
    // counts for it.
    if (!len) return;
    // The text is XORed in a copy of up to 256 bytes at a time, so the caller's string stays
    // untouched and no heap memory is needed. A text of 600 bytes goes out as 256, 256 and 88.
    char piece[256];
    for (int32_t at = 0; at < len;) {
        const int32_t n = std::min<int32_t>(len - at, int32_t(sizeof piece));
        for (int32_t i = 0; i < n; ++i)
            piece[i] = char((unsigned char)text[at + i] ^ key);
        s.write(piece, n);
        at += n;
    }
}
} // namespace

// --- TEntryName, TEntryExtras ----------------------------------------------

void TEntryName::Free() {
    // The last byte of small_ tells where the name lives: Assign sets it to 1 for a heap block and
    // 0 for text in place. It is tested before being cleared, and afterwards the name is an empty
    // text in place.
    if (OnHeap()) delete[] heap_;
    small_[0] = 0;
    small_[kSize - 1] = 0;
}

// Stores its own copy of text; null is stored as an empty name. Both branches finish reading text
// before Free runs, so text may point into the name being replaced.
void TEntryName::Assign(const char *text) {
    const size_t n = text ? strlen(text) : 0;
    // The name is being assigned to itself, so the block already holds the right text.
    if (OnHeap() && text == heap_) return;
    if (n < size_t(kSize)) {
        // text may lie in this very buffer (in place): move it before freeing.
        char copy[kSize];
        if (n) memcpy(copy, text, n);
        Free();
        if (n) memcpy(small_, copy, n);
        // A name of kSize - 1 characters still fits in place: its terminator falls on the flag
        // byte, and the 0 there also means "in place".
        small_[n] = 0;
        small_[kSize - 1] = 0;
        return;
    }
    // Allocated before Free, so the old name is still intact if new throws.
    char *p = new char[n + 1];
    memcpy(p, text, n + 1);
    Free();
    heap_ = p;
    // Set after heap_, and needed for the next Free to delete the block.
    small_[kSize - 1] = 1;
}

TEntryExtras &TEntryExtras::operator=(const TEntryExtras &other) {
    if (&other == this) return *this;
    // With the count at 0, Reserve has no old values to carry over into a new block.
    count_ = 0;
    Reserve(other.count_);
    std::copy(other.begin(), other.end(), data());
    count_ = other.count_;
    return *this;
}

// Grows to exactly n and never shrinks. A new block is larger than cap_, which is at least
// kInPlace, so a capacity above kInPlace marks a heap block and Release can tell the two cases
// apart.
void TEntryExtras::Reserve(int n) {
    if (n <= cap_) return;
    auto *grown = new int32_t[size_t(n)];
    std::copy(begin(), end(), grown);
    // Release must follow the copy, since it deletes the block the values came from, and precede
    // the next two lines, since it resets cap_ to the in-place size.
    Release();
    heap_ = grown;
    cap_ = n;
}

// Leaves count_ alone, so the caller must provide new storage or reset the count before the values
// are read again.
void TEntryExtras::Release() {
    if (cap_ > kInPlace) delete[] heap_;
    cap_ = kInPlace;
}

void TEntryExtras::Insert(int index, int32_t value) {
    if (count_ == cap_) {
        // The values survive Release through the copy Reserve makes first.
        const int keep = count_;
        Reserve(cap_ * 2);
        count_ = keep;
    }
    int32_t *d = data();
    index = std::clamp(index, 0, count_);
    // The tail moves from its end backwards because source and target overlap. Inserting 9 at
    // index 1 of 5, 6, 7 gives 5, 9, 6, 7.
    std::copy_backward(d + index, d + count_, d + count_ + 1);
    d[index] = value;
    ++count_;
}

// Closes the gap by moving the tail down one place. The capacity stays, and an index outside the
// values is ignored.
void TEntryExtras::EraseAt(int index) {
    if (index < 0 || index >= count_) return;
    int32_t *d = data();
    std::copy(d + index + 1, d + count_, d + index);
    --count_;
}

// Makes the key for the name index. It folds char by char with MyToLower, just as SameFoldedName
// compares, and the two must stay in step so that small and large folders find the same names.
std::string MyFoldName(const char *name) {
    std::string s = name ? name : "";
    for (char &c : s)
        c = MyToLower(c);
    return s;
}

// --- _TEntryBase -----------------------------------------------------------

_TEntryBase::_TEntryBase(TStructStorage *storage, TFolderEntry *owner, const char *name)
    : storage_(storage), owner_(owner), name_(name) {
    // One reading of the clock serves both, so a new entry has equal create and modify times.
    createTime_ = modifyTime_ = MyTools::NowFileTime();
}

_TEntryBase::~_TEntryBase() = default;

// The position is within the owner's list of the same kind, so a file and a folder can both have
// index 0. The root has no owner and gives -1. The owner's list is searched on each call.
int _TEntryBase::GetIndex() const {
    if (!owner_) return -1;
    if (!IsFolder()) return owner_->IndexOfFileEntry(static_cast<const TFileEntry *>(this));
    return owner_->IndexOfFolderEntry(static_cast<const TFolderEntry *>(this));
}

// Called after a change is complete in memory, since CommitChange may act on the new state at
// once.
void _TEntryBase::_Changed() {
    storage_->SetModified();
    storage_->CommitChange();
}

// The setters call this before they touch a field, so a refused change leaves the entry as it was.
// With ownFlag false the entry's own read-only attribute is not looked at, but the storage and
// locked-branch tests still apply.
void _TEntryBase::_CheckReadonly(bool ownFlag) const {
    if (storage_->IsLocked()) {
        throw EMyLocaleException("_TEntryBase.LockedQBXFile", "Can not modify locked qbx-file!",
                                 "_TEntryBase::_CheckReadonly()", nullptr,
                                 "The storage is locked with password.");
    }
    if ((ownFlag && (attr_ & kAttrReadOnly)) || storage_->IsReadOnly()) {
        throw EMyLocaleException("_TEntryBase.ReadOnlyQBXFile", "Can not modify readonly qbx-file!",
                                 "_TEntryBase::_CheckReadonly()", nullptr, nullptr);
    }
    // A locked branch is saved back as it was read: it takes no change.
    if (IsFolder() && static_cast<const TFolderEntry *>(this)->IsLockedBranch())
        throw EMyLocaleException(
            "TFolderEntry.BranchLocked", "The encrypted branch is not opened yet!",
            "_TEntryBase::_CheckReadonly()", nullptr, "Enter the branch with its password first.");
}

bool _TEntryBase::_SetName(const char *name) {
    _CheckReadonly();
    std::string params =
        std::string("OldName = ") + name_.c_str() + "\nNewName = " + (name ? name : "");
    // This lambda throws on each call, so the checks below act as guards: once the null check is
    // passed, name can be dereferenced.
    auto fail = [&](const char *id, const char *msg, const char *comments) {
        throw EMyLocaleException(id, msg, "_TEntryBase::_SetName()", params.c_str(), comments);
    };
    if (!owner_) fail("_TEntryBase.RenameRootErr", "Can't rename root folder!", nullptr);
    if (!name) fail("_TEntryBase.RenameArgErr", "Invalid new name pointer!", nullptr);
    if (!*name) fail("_TEntryBase.NoEntryNameErr", "Can't empty entry name!", nullptr);
    // A name that MyStrICmp finds equal counts as done: the stored spelling stays and nothing is
    // committed. Without this test the entry would collide with itself in EntryExists.
    if (MyStrICmp(name, name_.c_str()) == 0) return true;
    if (owner_->EntryExists(name))
        fail("_TEntryBase.EntryAlreadyExists", "The file/folder entry already exists!",
             "The duplicate entry name is not allowed. Please try another unique entry name.");
    MyTools::CheckFileNameOK(name);
    // The old name is copied before it is overwritten, because _Renamed finds the index record
    // under the old key and then reads the new name from the entry. Both halves of that order are
    // needed.
    std::string old = name_.c_str();
    name_ = name;
    owner_->_Renamed(this, old);
    _Changed();
    return true;
}

bool _TEntryBase::SetHint(const char *hint) {
    _CheckReadonly();
    hint_ = hint;
    SetModifyTime();
    _Changed();
    return true;
}

bool _TEntryBase::SetAttr(int32_t attr) {
    _CheckReadonly();
    attr_ = attr;
    SetModifyTime();
    _Changed();
    return true;
}

// Zero selects the create time and any other value the modify time. Unlike the other setters it
// does not stamp the modify time with the current time, which would overwrite the value just
// given.
bool _TEntryBase::SetTime(int32_t which, TFileTime time) {
    _CheckReadonly(false);
    if (which == 0)
        createTime_ = time;
    else
        modifyTime_ = time;
    _Changed();
    return true;
}

bool _TEntryBase::SetAppAttr(int32_t appattr) {
    _CheckReadonly();
    appattr_ = appattr;
    SetModifyTime();
    _Changed();
    return true;
}

// Changes just the bit in memory, with no read-only check and no commit; both are up to the
// caller.
void _TEntryBase::SetRemovedFlag(bool removed) {
    if (removed)
        attr_ |= kAttrRemoved;
    else
        attr_ &= ~kAttrRemoved;
}

// A null pointer means the current time. This too leaves the commit to the caller.
void _TEntryBase::SetModifyTime(const TFileTime *time) {
    modifyTime_ = time ? *time : MyTools::NowFileTime();
}

// The name, owner and create time stay this entry's own. Nothing is checked or committed here.
void _TEntryBase::CopyAttributesFrom(const _TEntryBase &other) {
    hint_ = other.hint_;
    attr_ = other.attr_;
    modifyTime_ = other.modifyTime_;
    appattr_ = other.appattr_;
    extras_ = other.extras_;
}

// An index outside the values: inserting clamps it to the ends, the other
// calls do nothing and read 0.
bool _TEntryBase::ExtraInsert(int index, int32_t value) {
    index = std::clamp(index, 0, ExtraCount());
    extras_.Insert(index, value);
    return true;
}
bool _TEntryBase::ExtraAdd(int32_t value) {
    extras_.Insert(extras_.size(), value);
    return true;
}
bool _TEntryBase::ExtraSet(int index, int32_t value) {
    if (index >= 0 && index < ExtraCount()) extras_[index] = value;
    return ExtraGet(index) == value;
}
int32_t _TEntryBase::ExtraGet(int index) const {
    return index >= 0 && index < ExtraCount() ? extras_[index] : 0;
}
// Removes just the first match: deleting 4 from 4, 7, 4 leaves 7, 4. The result tells whether a
// value was removed.
bool _TEntryBase::ExtraDeleteValue(int32_t value) {
    const int32_t *it = std::find(extras_.begin(), extras_.end(), value);
    if (it == extras_.end()) return false;
    extras_.EraseAt(int(it - extras_.begin()));
    return true;
}
bool _TEntryBase::ExtraDeleteAt(int index) {
    if (index < 0 || index >= ExtraCount()) return false;
    extras_.EraseAt(index);
    return true;
}

// The order and widths here must match _LoadCommon field by field, as the format has no tags to
// find a field by. Its smallest size is counted in kMinCommon.
void _TEntryBase::_SaveCommon(TMyStream &s) const {
    s.WriteByte(1);
    SaveText(s, name_.c_str());
    hint_.SaveToStream(s, true);
    s.WriteInt32(attr_);
    s.WriteInt32(appattr_);
    WriteTime(s, createTime_);
    WriteTime(s, modifyTime_);
    s.WriteInt32(ExtraCount());
    for (int32_t v : extras_)
        s.WriteInt32(v);
}

void _TEntryBase::_LoadCommon(TMyStream &s) {
    CheckVersion(s);
    // A zero byte would end a name early and make it another entry's name
    // ("evil\0x" would be "evil"): it stays in the name, written "%00".
    std::string name = TMyString::LoadBytes(s);
    // The search resumes three characters on, behind the "%00" just put in. In a name of 'a',
    // zero, 'b' the zero is at 1, the name becomes "a%00b" and the search goes on at 4.
    for (size_t at = name.find('\0'); at != std::string::npos; at = name.find('\0', at + 3))
        name.replace(at, 1, "%00");
    name_ = name.c_str();
    hint_.LoadFromStream(s);
    attr_ = s.ReadInt32();
    appattr_ = s.ReadInt32();
    createTime_ = ReadTime(s);
    modifyTime_ = ReadTime(s);
    int32_t n = s.ReadInt32();
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would overflow 32 bits. The
    // test comes before Reserve, so a damaged count can't ask for more memory than the file could
    // fill.
    if (n < 0 || int64_t(n) * 4 > s.GetAvailable()) BadRecord("extras count", n, s);
    extras_.Clear();
    // The final size is reserved once, so the inserts below don't have to grow the storage.
    extras_.Reserve(n);
    for (int32_t i = 0; i < n; ++i)
        extras_.Insert(i, s.ReadInt32());
}

// --- TFileEntry ------------------------------------------------------------

TFileEntry::TFileEntry(TStructStorage *storage, TFolderEntry *owner, const char *name,
                       int32_t packMethod, int32_t packLevel)
    : _TEntryBase(storage, owner, name), packMethod_(packMethod), packLevel_(packLevel) {}

TFileEntry::~TFileEntry() = default;

// Moves the content from other to this entry without copying the stream. Other must be a different
// entry, since its stream id, size and checksum are reset at the end.
void TFileEntry::_AdoptContent(TFileEntry &other) {
    const TFileTime modified = modifyTime_;
    // Gives up the old content while streamId_ still refers to it; the next line overwrites the
    // id.
    FreeContent();
    streamId_ = other.streamId_;
    packMethod_ = other.packMethod_;
    packLevel_ = other.packLevel_;
    unpackedSize_ = other.unpackedSize_;
    checksum_ = other.checksum_;
    // From here one entry refers to the stream. With -1, other no longer names it and can be
    // dropped without affecting the content.
    other.streamId_ = -1;
    other.unpackedSize_ = 0;
    other.checksum_ = 0;
    // Puts back the time saved on entry, so taking over content does not by itself alter the
    // modify time.
    modifyTime_ = modified;
    _Changed();
}

void TFileEntry::Save(TMyStream &s) const {
    s.WriteByte(1);
    _SaveCommon(s);
    s.WriteInt32(streamId_);
    s.WriteInt32(unpackedSize_);
    s.WriteInt32(packMethod_);
    s.WriteInt32(packLevel_);
    s.WriteUInt32(checksum_);
}

void TFileEntry::Load(TMyStream &s) {
    CheckVersion(s);
    _LoadCommon(s);
    streamId_ = s.ReadInt32();
    unpackedSize_ = s.ReadInt32();
    packMethod_ = s.ReadInt32();
    packLevel_ = s.ReadInt32();
    checksum_ = s.ReadUInt32();
    // -1 is the value for "no stream", as _AdoptContent leaves it; any lower number from a file is
    // brought to that one value.
    if (streamId_ < -1) streamId_ = -1;
}

// --- TFolderEntry: basics --------------------------------------------------

TFolderEntry::TFolderEntry(TStructStorage *storage, TFolderEntry *owner, const char *name)
    : _TEntryBase(storage, owner, name) {
    // The base constructor merely stores the pointer, so it can be tested here. Later methods use
    // storage_ without a test of their own.
    if (!storage) {
        std::string params = std::string("FolderName = ") + (name ? name : "");
        throw EMyLocaleException("TFolderEntry.FolderConstructErr",
                                 "TFolderEntry constructor parameters incorrect!",
                                 "TFolderEntry::TFolderEntry()", params.c_str(),
                                 "Author is stupid to make the mistakes.");
    }
}

void TFolderEntry::SetScopeKey(std::unique_ptr<TScopeKey> key) {
    // The root's key is the document's: only the document sets it, together
    // with its header and its block area.
    if (!GetOwner()) MyInternalFailure("a branch key on the root folder");
    // Takes ownership and replaces the folder's former key; a null pointer removes it. The change
    // is not committed here.
    scopeKey_ = std::move(key);
}

// The nearest key on the way up to the root wins, so a branch key overrides those above it. The
// result still belongs to its folder, and null means that no folder on the path has a key.
const TScopeKey *TFolderEntry::EffectiveScopeKey() const {
    for (const TFolderEntry *f = this; f; f = f->GetOwner())
        if (f->scopeKey_) return f->scopeKey_.get();
    return nullptr;
}

TFolderEntry::~TFolderEntry() {
    // Deep trees are torn down without deep recursion: each folder hands its
    // subfolders to the loop and is deleted with an empty list.
    std::vector<TFolderEntry *> todo;
    auto take = [&todo](TFolderEntry *f) {
        for (int i = 0; i < f->folders_.Count(); ++i)
            todo.push_back(f->folders_[i]);
        f->folders_.Release();
    };
    take(this);
    while (!todo.empty()) {
        TFolderEntry *f = todo.back();
        todo.pop_back();
        // Taken before the delete, so the nested destructor finds no subfolders and goes no
        // deeper.
        take(f);
        delete f;
    }
}

// A filter of -1 counts all files, 0 those whose attributes are exactly 0, and any other value
// those sharing at least one bit with it. A filter of 6 counts attributes 2, 4 and 7, but not 1.
int TFolderEntry::GetFileCount(int32_t filter) const {
    if (filter == -1) return files_.Count();
    int n = 0;
    for (int i = 0; i < files_.Count(); ++i) {
        int32_t a = files_[i]->GetAttr();
        if (filter == 0 ? a == 0 : (a & filter) != 0) ++n;
    }
    return n;
}

// The filter works as in GetFileCount. Subfolders of subfolders are not included.
int TFolderEntry::GetFolderCount(int32_t filter) const {
    if (filter == -1) return folders_.Count();
    int n = 0;
    for (int i = 0; i < folders_.Count(); ++i) {
        int32_t a = folders_[i]->GetAttr();
        if (filter == 0 ? a == 0 : (a & filter) != 0) ++n;
    }
    return n;
}

namespace {

// Folders with fewer children are searched in order; a name index costs more
// memory than the scan costs time.
constexpr int kNameIndexFrom = 16;

bool SameFoldedName(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (MyToLower(*a) != MyToLower(*b)) return false;
    // The loop ends when at least one text does, so this is true just when both end together: "ab"
    // against "abc" compares 0 with 'c' and fails.
    return *a == *b;
}

} // namespace

// The index is built by the first lookup once files and folders together reach 16, so a const
// lookup can write names_. Once built it stays, even if the folder shrinks, and _AttachFile,
// _AttachFolder, _Detach and _Renamed must keep it current. A null result tells the caller to scan
// the lists.
TFolderEntry::TNameIndex *TFolderEntry::_NameIndex() const {
    if (!names_ && files_.Count() + folders_.Count() >= kNameIndexFrom) {
        auto index = std::make_unique<TNameIndex>();
        index->reserve(size_t(files_.Count() + folders_.Count()));
        for (int i = 0; i < files_.Count(); ++i)
            index->emplace(MyFoldName(files_[i]->GetName()), files_[i]);
        for (int i = 0; i < folders_.Count(); ++i)
            index->emplace(MyFoldName(folders_[i]->GetName()), folders_[i]);
        names_ = std::move(index);
    }
    return names_.get();
}

// Kind 0 looks at files, 1 at folders and -1 at both. A null name is searched as an empty one.
_TEntryBase *TFolderEntry::_FindChild(const char *name, int kind) const {
    if (!name) name = "";
    const TNameIndex *index = _NameIndex();
    if (!index) {
        // List order, files before folders: the same child the index picks.
        if (kind != 1)
            for (int i = 0; i < files_.Count(); ++i)
                if (SameFoldedName(files_[i]->GetName(), name)) return files_[i];
        if (kind != 0)
            for (int i = 0; i < folders_.Count(); ++i)
                if (SameFoldedName(folders_[i]->GetName(), name)) return folders_[i];
        return nullptr;
    }
    auto range = index->equal_range(MyFoldName(name));
    _TEntryBase *best = nullptr;
    int bestIndex = 0;
    int matches = 0;
    for (auto it = range.first; it != range.second; ++it) {
        _TEntryBase *e = it->second;
        if (kind == 0 && e->IsFolder()) continue;
        if (kind == 1 && !e->IsFolder()) continue;
        // With a single match no position is worked out, since GetIndex searches a list.
        if (++matches == 1) {
            best = e;
            continue;
        }
        // Only a damaged document holds two children of one name: take the
        // first in list order, files before folders.
        if (matches == 2) bestIndex = best->GetIndex() + (best->IsFolder() ? files_.Count() : 0);
        // Folders are ranked behind all files by adding the file count. With 20 files, the file at
        // 4 ranks 4 and the folder at 0 ranks 20, so the file is taken, as in the scan above.
        int idx = e->GetIndex() + (e->IsFolder() ? files_.Count() : 0);
        if (idx < bestIndex) {
            best = e;
            bestIndex = idx;
        }
    }
    return best;
}

int TFolderEntry::IndexOfFile(const char *name) const {
    _TEntryBase *e = _FindChild(name, 0);
    return e ? IndexOfFileEntry(static_cast<TFileEntry *>(e)) : -1;
}

int TFolderEntry::IndexOfFolder(const char *name) const {
    _TEntryBase *e = _FindChild(name, 1);
    return e ? IndexOfFolderEntry(static_cast<TFolderEntry *>(e)) : -1;
}

int TFolderEntry::IndexOfFileEntry(const TFileEntry *file) const {
    // Recently added children sit at the end; search from there.
    for (int i = files_.Count() - 1; i >= 0; --i)
        if (files_[i] == file) return i;
    return -1;
}

int TFolderEntry::IndexOfFolderEntry(const TFolderEntry *folder) const {
    for (int i = folders_.Count() - 1; i >= 0; --i)
        if (folders_[i] == folder) return i;
    return -1;
}

bool TFolderEntry::EntryExists(const char *name) const {
    return _FindChild(name, -1) != nullptr;
}

// Owners are gathered from this folder upwards and joined in reverse. The root adds no name, so
// its own path is a single backslash. Whatever out held before is discarded.
void TFolderEntry::FullPath(std::string &out) const {
    std::vector<const TFolderEntry *> chain;
    for (const TFolderEntry *f = this; f; f = f->owner_)
        chain.push_back(f);
    out.clear();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!(*it)->owner_) continue;
        MyTools::JoinPath(out, (*it)->GetName());
    }
    out += '\\';
}

std::string TFolderEntry::FullPath() const {
    std::string s;
    FullPath(s);
    return s;
}

// A folder counts as below itself. A null ancestor gives false, because the walk stops before
// comparing null.
bool TFolderEntry::IsSelfOrBelow(const TFolderEntry *ancestor) const {
    for (const TFolderEntry *f = this; f; f = f->owner_)
        if (f == ancestor) return true;
    return false;
}

// Does not look for an existing child of the same name; callers that need unique names must ask
// EntryExists first. An index not yet built needs no update, as _NameIndex will read the lists.
void TFolderEntry::_AttachFile(TFileEntry *file, int index) {
    file->owner_ = this;
    files_.Insert(index, file);
    if (names_) names_->emplace(MyFoldName(file->GetName()), file);
}

void TFolderEntry::_AttachFolder(TFolderEntry *folder, int index) {
    folder->owner_ = this;
    folders_.Insert(index, folder);
    if (names_) names_->emplace(MyFoldName(folder->GetName()), folder);
}

// The index argument is a hint: if another entry is found there, the list is searched. With
// destroy false the entry lives on, with owner_ still pointing at this folder until it is attached
// elsewhere.
void TFolderEntry::_Detach(_TEntryBase *entry, bool destroy, int index) {
    // The index record goes first, because Remove may destroy the entry whose name is needed to
    // find it.
    if (names_) {
        auto range = names_->equal_range(MyFoldName(entry->GetName()));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == entry) {
                // Matched by pointer, not just by key, so a second child of the same name keeps
                // its record. The iterator is invalid after the erase, hence the break.
                names_->erase(it);
                break;
            }
    }
    if (entry->IsFolder()) {
        auto *f = static_cast<TFolderEntry *>(entry);
        if (folders_.Get(index) != f) index = IndexOfFolderEntry(f);
        folders_.Remove(index, destroy);
    } else {
        auto *f = static_cast<TFileEntry *>(entry);
        if (files_.Get(index) != f) index = IndexOfFileEntry(f);
        files_.Remove(index, destroy);
    }
}

// Expects the entry to carry its new name already. Without this step, lookups would go on finding
// it under the old name and miss the new one.
void TFolderEntry::_Renamed(_TEntryBase *entry, const std::string &oldName) {
    if (!names_) return;
    auto range = names_->equal_range(MyFoldName(oldName.c_str()));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == entry) {
            names_->erase(it);
            break;
        }
    names_->emplace(MyFoldName(entry->GetName()), entry);
}

// Adds to the four counters without clearing them, so the caller sets their start values. The
// folder itself is not counted. An explicit list replaces recursion, so depth does not use up the
// stack.
void TFolderEntry::CountTree(int32_t &folders, int32_t &files, int32_t &removedFolders,
                             int32_t &removedFiles) const {
    struct Item {
        const TFolderEntry *folder;
        bool parentRemoved;
    };
    std::vector<Item> todo{{this, false}};
    while (!todo.empty()) {
        Item it = todo.back();
        todo.pop_back();
        const TFolderEntry *f = it.folder;
        for (int i = 0; i < f->files_.Count(); ++i) {
            ++files;
            // A file counts as removed through its own flag or that of the folder directly holding
            // it: a removed folder with 3 files adds 1 removed folder and 3 removed files. The
            // starting folder's flag is not considered.
            if (f->files_[i]->IsRemoved() || it.parentRemoved) ++removedFiles;
        }
        for (int i = 0; i < f->folders_.Count(); ++i) {
            const TFolderEntry *sub = f->folders_[i];
            ++folders;
            if (sub->IsRemoved()) ++removedFolders;
            // What an encrypted branch holds is not told by the plain header,
            // and a locked one would count otherwise than an opened one.
            const bool sealed =
                sub->lockedBranch_ || (sub->scopeKey_ && TStructStorage::EncryptedBranches);
            if (!sealed) todo.push_back({sub, sub->IsRemoved()});
        }
    }
}

// Folders come before files and each list follows its count; _LoadChildren reads them in the same
// order.
void TFolderEntry::_SaveChildren(TMyStream &s) const {
    s.WriteInt32(folders_.Count());
    for (int i = 0; i < folders_.Count(); ++i)
        folders_[i]->Save(s);
    s.WriteInt32(files_.Count());
    for (int i = 0; i < files_.Count(); ++i)
        files_[i]->Save(s);
}

void TFolderEntry::Save(TMyStream &s) const {
    // The owner_ test keeps the root in the plain form even when it has a key.
    const bool sealed = lockedBranch_ || (scopeKey_ && owner_ && TStructStorage::EncryptedBranches);
    s.WriteByte(sealed ? 2 : 1);
    _SaveCommon(s);
    if (!sealed) {
        s.WriteUInt32(pwdHash_);
        _SaveChildren(s);
        return;
    }
    // The branch's password is its key record's; no fast hash beside it.
    s.WriteUInt32(0);
    // A branch that was never opened has no key here, so its record and sealed bytes are written
    // back exactly as Load kept them.
    if (lockedBranch_) {
        const auto &record = lockedBranch_->RawRecord;
        s.write(record.data(), int(record.size()));
        s.WriteInt32(int32_t(lockedBranch_->Sealed.size()));
        if (!lockedBranch_->Sealed.empty())
            s.write(lockedBranch_->Sealed.data(), int(lockedBranch_->Sealed.size()));
        return;
    }
    TMyMemoryStream plain(512), sealedBytes(512);
    // Declared after plain, so it is destroyed first and clears the buffer while it still exists.
    // This also happens when saving or sealing throws.
    struct TWipe {
        TMyMemoryStream &m;
        ~TWipe() {
            if (m.GetSize()) explicit_bzero(m.Memory(), size_t(m.GetSize()));
        }
    } wipe{plain};
    // A subfolder with its own key seals itself during this call, so its contents end up sealed
    // inside this branch's sealed bytes.
    _SaveChildren(plain);
    plain.seek(0, 0);
    QbxCrypto::SealStream(scopeKey_->Key, -1, QbxCrypto::BranchBinding(scopeKey_->Record), plain,
                          sealedBytes);
    const auto record = scopeKey_->Record.Serialize();
    s.write(record.data(), int(record.size()));
    s.WriteInt32(int32_t(sealedBytes.GetSize()));
    s.write(sealedBytes.Memory(), int(sealedBytes.GetSize()));
}

void TFolderEntry::_LoadChildren(TMyStream &s, int depth) {
    int32_t n = s.ReadInt32();
    // With 520 bytes left, at most 10 folder records of 52 bytes can follow, so a count of 11 is
    // refused before memory is reserved. The 64-bit product can't overflow.
    if (n < 0 || int64_t(n) * kMinFolder > s.GetAvailable()) BadRecord("subfolder count", n, s);
    folders_.Reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        auto *f = new TFolderEntry(storage_, this, "");
        // Appended before it is loaded, so the list already holds the folder if Load throws. The
        // name is still empty at this point, which is why the child is not entered in the name
        // index here.
        folders_.Append(f);
        f->Load(s, depth + 1);
    }
    int32_t m = s.ReadInt32();
    if (m < 0 || int64_t(m) * kMinFile > s.GetAvailable()) BadRecord("file count", m, s);
    files_.Reserve(m);
    for (int32_t i = 0; i < m; ++i) {
        // The default pack settings just fill the constructor's arguments; Load replaces them with
        // the stored ones.
        auto *f = new TFileEntry(storage_, this, "", storage_->GetDefPackMethod(),
                                 storage_->GetDefPackLevel());
        files_.Append(f);
        f->Load(s);
    }
}

// Reads either form that Save writes. The version byte decides whether the children are built now
// or kept as sealed bytes.
void TFolderEntry::Load(TMyStream &s, int depth) {
    if (depth > kMaxDepth) BadRecord("folder nesting depth", depth, s);
    const uint8_t version = s.ReadByte();
    // The root is the document, never a branch.
    if (version != 1 && !(version == 2 && depth > 0 && TStructStorage::EncryptedBranches))
        MyStructStorageLaterVersion(version);
    _LoadCommon(s);
    pwdHash_ = s.ReadUInt32();
    if (version == 1) {
        _LoadChildren(s, depth);
        return;
    }
    // Save writes 0 here for a sealed branch, so another value means damage.
    if (pwdHash_ != 0) BadRecord("encrypted branch password hash", pwdHash_, s);
    // The fixed-size key record and the 4-byte length must both be present before either is read.
    if (s.GetAvailable() < int64_t(QbxCrypto::kKeyRecordSize) + 4)
        BadRecord("encrypted branch key record", s.GetAvailable(), s);
    auto locked = std::make_unique<TLockedBranch>();
    // The raw bytes are kept beside the parsed record, so Save can return them unchanged even when
    // parsing fails.
    s.read(locked->RawRecord.data(), int(locked->RawRecord.size()));
    try {
        locked->Record =
            QbxCrypto::TKeyRecord::Parse(locked->RawRecord.data(), locked->RawRecord.size());
    } catch (const EMyLocaleException &e) {
        // Other errors still stop the load; just the damaged-record error is confined to the
        // branch.
        if (std::string(e.Id()) != "TQbxCrypto.DamagedKeyRecord") throw;
        // Only this branch is lost: it is reported when it is entered.
        locked->RecordDamaged = true;
        locked->Damage = e.Parameters();
    }
    const int32_t length = s.ReadInt32();
    // Even empty contents have a sealed size, which is the lower limit. The upper limit is tested
    // before the resize, so a damaged length can't cause a huge allocation.
    if (length < QbxCrypto::SealedSize(0) || length > s.GetAvailable())
        BadRecord("encrypted branch length", length, s);
    locked->Sealed.resize(size_t(length));
    s.read(locked->Sealed.data(), length);
    // Set last, so the folder becomes a locked branch only when its record and sealed bytes are
    // complete.
    lockedBranch_ = std::move(locked);
}
