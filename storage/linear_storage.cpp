// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include "linear_storage.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_set>

#include "file_stream.h"
#include "my_exception.h"
#include "my_stream.h"
#include "my_tools.h"

namespace {
// Pieces for copying and checksumming: big enough to keep the calls few, small
// enough to stay in the cache between the read, the checksum and the write.
constexpr int32_t kCopyChunk = 256 * 1024;
// A run of new content this long is handed to the disk at once: long enough
// for large sequential writes, short enough that the disk starts early.
constexpr int32_t kWriteBehindRun = 8 << 20;
// A shorter run that ends where no more follows is left to the save.
constexpr int32_t kWriteBehindMin = 1 << 20;
// Every this many bytes handed to the disk, a helper thread syncs them: a disk
// with a write cache of its own (a virtual disk above all) otherwise keeps
// them there until the save's barrier, which then waits for all of them.
constexpr int64_t kWriteBehindSyncEvery = 64 << 20;

[[noreturn]] void FatalErr() {
    throw EMyLocaleException("MyLinearStorage.FatalErr", "Internal Errors!", "MyLinearStorage::*()",
                             nullptr, nullptr);
}

void CheckVersion(uint8_t v) {
    if (v != 1) {
        std::string params = "StreamVer = " + std::to_string(v);
        throw EMyLocaleException(
            "MyLinearStorage.MeetLaterVerStream",
            "A later version required for loading from the stream !",
            "MyLinearStorage::_NeedLaterVersion()", params.c_str(),
            "The later version program could load old version data file,\nbut old program could "
            "not load new version data file.\nYou maybe need to download a new program.");
    }
}
} // namespace

// New content of a document file on its way to the disk. The writer reports
// each piece it wrote; runs of them are handed to the disk in whole pages
// (sync_file_range: starts the write-out, waits for nothing), and every
// kWriteBehindSyncEvery bytes handed, a helper thread makes them durable
// (fdatasync), while the writer goes on. The save waits for the helper and
// takes over a failure of it before its own barrier: two syncs of one file
// report a write error to only one of them.
class TWriteBehind {
  public:
    explicit TWriteBehind(int fd) : fd_(fd) {}
    ~TWriteBehind() { Stop(); }
    TWriteBehind(const TWriteBehind &) = delete;
    TWriteBehind &operator=(const TWriteBehind &) = delete;

    void Wrote(int32_t from, int32_t to) {
        if (from != to_) {
            // A run elsewhere begins: the one before goes now when it is
            // worth a write of its own; a short one the save takes along.
            if (to_ - from_ >= kWriteBehindMin) Hand();
            from_ = from;
        }
        to_ = to;
        if (to_ - from_ >= kWriteBehindRun) Hand();
    }
    // Waits until the helper is idle, with the sync asked for last done;
    // the errno of the first failed sync, or 0.
    int Settle() {
        std::unique_lock<std::mutex> lock(m_);
        idle_.wait(lock, [this] { return !want_ && !busy_; });
        return error_;
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            want_ = false;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    int64_t Handed() const { return handed_; }

  private:
    void Hand() {
        // Whole pages only: the page the run ends in may get more bytes at
        // once, and a page under write-out can make that write wait.
        static const int32_t page = int32_t(std::clamp<long>(sysconf(_SC_PAGESIZE), 512, 1 << 20));
        const int32_t end = to_ - to_ % page;
        if (end <= from_) return;
#ifdef SYNC_FILE_RANGE_WRITE
        // A failure only means the save's barrier writes these bytes itself.
        if (sync_file_range(fd_, from_, end - from_, SYNC_FILE_RANGE_WRITE) == 0) {
            handed_ += end - from_;
            unsynced_ += end - from_;
        }
#endif
        from_ = end;
        if (unsynced_ >= kWriteBehindSyncEvery) {
            unsynced_ = 0;
            Request();
        }
    }
    void Request() {
        std::lock_guard<std::mutex> lock(m_);
        if (stop_) return;
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread(&TWriteBehind::Run, this);
            } catch (const std::system_error &) {
                return; // no thread: the save syncs everything, as without one
            }
        }
        want_ = true;
        wake_.notify_one();
    }
    void Run() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return want_ || stop_; });
            if (stop_) return;
            want_ = false;
            busy_ = true;
            lock.unlock();
            int r;
            do {
                r = TLinearStorage::WriteBehindSync(fd_);
            } while (r != 0 && errno == EINTR);
            const int e = r == 0 ? 0 : errno;
            lock.lock();
            if (e != 0 && error_ == 0) error_ = e;
            busy_ = false;
            idle_.notify_all();
        }
    }

    const int fd_;
    int32_t from_ = 0, to_ = 0; // the run written since the last hand-over
    int64_t handed_ = 0;        // bytes handed to the disk in all
    int64_t unsynced_ = 0;      // bytes handed since the last sync asked for
    std::mutex m_;
    std::condition_variable wake_, idle_;
    bool want_ = false, busy_ = false, stop_ = false;
    int error_ = 0;
    std::thread thread_;
};

int (*TLinearStorage::WriteBehindSync)(int fd) = fdatasync;

TLinearStorage::TLinearStorage(TMyStream *stream, bool readOnly, int32_t baseOffset)
    : ReadOnly(readOnly), Stream(stream), BaseOffset(baseOffset) {
    SetStream(stream);
}

TLinearStorage::~TLinearStorage() = default;

void TLinearStorage::SetBaseOffset(int32_t base) {
    if (BlockIndex.Count() != 0) MyInternalFailure("base offset of a non-empty block index");
    BaseOffset = base;
}

void TLinearStorage::SetStream(TMyStream *stream) {
    writeBehind_.reset(); // the helper is done with the old file before it closes
    Stream = stream;
    auto *file = ReadOnly ? nullptr : dynamic_cast<TMyFileStream *>(stream);
    if (file && file->Handle() >= 0) writeBehind_ = std::make_unique<TWriteBehind>(file->Handle());
}

int64_t TLinearStorage::WrittenBehind() const {
    return writeBehind_ ? writeBehind_->Handed() : 0;
}

void TLinearStorage::SettleWriteBehind() {
    const int error = writeBehind_ ? writeBehind_->Settle() : 0;
    if (error != 0) {
        throw EMyLocaleException(
            "TMyStream.FlushErr", "Fails to flush stream !", "TMyStream::sync()",
            MyFormatParams("StreamName = %s\nErrNo = %d", Stream ? Stream->GetName() : "", error)
                .c_str(),
            nullptr);
    }
}

void TLinearStorage::StopWriteBehind() {
    writeBehind_.reset();
}

void TLinearStorage::_Corrupt(const char *where, const char *what, int64_t a, int64_t b) const {
    std::string params = std::string("Problem = ") + what + "\nValue1 = " + std::to_string(a) +
                         "\nValue2 = " + std::to_string(b) +
                         "\nStorageName = " + (Stream ? Stream->GetName() : "");
    throw EMyLocaleException("TLinearStorage.DamagedIndex",
                             "Damaged block index found in the storage!", where, params.c_str(),
                             "The file is probably corrupted. It was not changed; restore it "
                             "from a backup if the error persists.");
}

// --- index bookkeeping -----------------------------------------------------

void TLinearStorage::_Renumber(int from) {
    for (int i = std::max(from, 0); i < BlockIndex.Count(); ++i)
        BlockIndex[i]->Pos = i;
}

void TLinearStorage::_Insert(int index, TBlockIndexEntry *e) {
    index = BlockIndex.Insert(index, e);
    byId_[e->ID] = e;
    if (e->IsIdle) idle_.insert(e);
    _Renumber(index);
}

void TLinearStorage::_SetIdle(TBlockIndexEntry *e, bool idle) {
    e->IsIdle = idle ? 1 : 0;
    e->Zeroed = false;
    if (idle)
        idle_.insert(e);
    else
        idle_.erase(e);
}

void TLinearStorage::_Remove(int index) {
    TBlockIndexEntry *e = BlockIndex[index];
    if (!e) return;
    auto it = byId_.find(e->ID);
    if (it != byId_.end() && it->second == e) byId_.erase(it);
    auto at = idle_.find(e);
    if (at != idle_.end() && *at == e) idle_.erase(at);
    BlockIndex.Remove(index, true);
    _Renumber(index);
}

void TLinearStorage::_Swap(int a, int b) {
    BlockIndex.Swap(a, b);
    BlockIndex[a]->Pos = a;
    BlockIndex[b]->Pos = b;
}

int TLinearStorage::_IndexOfID(int32_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? -1 : it->second->Pos;
}

const TBlockIndexEntry *TLinearStorage::EntryByID(int32_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

bool TLinearStorage::IsStreamStart(int32_t id) const {
    const TBlockIndexEntry *e = EntryByID(id);
    return e && !e->IsIdle && e->PrevID == -1 && id != 0;
}

std::vector<TBlockIndexEntry> TLinearStorage::Snapshot() const {
    std::vector<TBlockIndexEntry> out;
    SnapshotInto(out);
    return out;
}

void TLinearStorage::SnapshotInto(std::vector<TBlockIndexEntry> &out) const {
    out.clear();
    out.reserve(size_t(BlockIndex.Count()));
    for (int i = 0; i < BlockIndex.Count(); ++i)
        out.push_back(*BlockIndex[i]);
}

void TLinearStorage::Restore(const std::vector<TBlockIndexEntry> &entries, int32_t idCount) {
    BlockIndex.Reset(false);
    byId_.clear();
    idle_.clear();
    for (const TBlockIndexEntry &e : entries) {
        auto *copy = new TBlockIndexEntry(e);
        BlockIndex.Append(copy);
        byId_[copy->ID] = copy;
        if (copy->IsIdle) idle_.insert(copy);
    }
    _Renumber(0);
    IdCount_ = idCount;
}

// --- basic operations ------------------------------------------------------

void TLinearStorage::_CheckReadonly() const {
    if (ReadOnly) {
        throw EMyLocaleException("TLinearStorage.ReadOnlyQBX", "Can not modify readonly storage!",
                                 "TLinearStorage::_CheckReadonly()", nullptr, nullptr);
    }
}

int32_t TLinearStorage::_GetUniqueID() {
    int32_t id = IdCount_;
    if (id >= 0) {
        // Overflow of the counter turns it negative, which sends every later call
        // to the search below.
        IdCount_ = id == INT32_MAX ? INT32_MIN : id + 1;
        return id;
    }
    if (BlockIndex.Count() > 2147483637) {
        throw EMyLocaleException("TLinearStorage.OutOfID", "Fatal error: Run out of ID-values!",
                                 "TLinearStorage::_GetUniqueID()", nullptr, nullptr);
    }
    // The smallest free id from 100 up; the map makes each probe O(1).
    int32_t candidate = 100;
    while (byId_.count(candidate) || reserved_.count(candidate))
        ++candidate;
    return candidate;
}

int32_t TLinearStorage::ReserveID() {
    _CheckReadonly();
    const int32_t id = _GetUniqueID();
    reserved_.insert(id);
    return id;
}

void TLinearStorage::ReleaseID(int32_t id) {
    reserved_.erase(id);
}

int32_t TLinearStorage::WriteStreamAs(int32_t firstId, TMyStream &source, int32_t maxLength,
                                      uint32_t *checksum) {
    if (!reserved_.count(firstId)) MyInternalFailure("stream id not reserved");
    const int32_t id = WriteStream(source, maxLength, checksum);
    if (id < 0) return id;
    // The chain is in use, so its first block is in no idle set; only the
    // id map and the next block's back link name it.
    TBlockIndexEntry *e = byId_.at(id);
    byId_.erase(id);
    e->ID = firstId;
    byId_[firstId] = e;
    if (e->NextID >= 0) byId_.at(e->NextID)->PrevID = firstId;
    reserved_.erase(firstId);
    return firstId;
}

int32_t TLinearStorage::GetTotalSize() const {
    int64_t total = 0;
    for (int i = 0; i < BlockIndex.Count(); ++i)
        total += BlockIndex[i]->Size();
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

int32_t TLinearStorage::GetFragmentSize() const {
    int64_t total = 0;
    for (const TBlockIndexEntry *e : idle_)
        total += e->Size();
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

int32_t TLinearStorage::GetDataEnd() const {
    const TBlockIndexEntry *last = BlockIndex.Get(BlockIndex.Count() - 1);
    return last ? last->EndOffset : BaseOffset;
}

// --- loading and saving ----------------------------------------------------

void TLinearStorage::_LoadFromStream(TMyStream &stream, int32_t limit) {
    CheckVersion(stream.ReadByte());
    int32_t idCount = stream.ReadInt32();
    int32_t count = stream.ReadInt32();
    if (count < 0 || int64_t(count) * kEntrySize > stream.GetAvailable())
        _Corrupt("TLinearStorage::_LoadFromStream()", "entry count beyond the stream", count,
                 stream.GetAvailable());

    BlockIndex.Reset(false);
    byId_.clear();
    idle_.clear();
    if (count) BlockIndex.Reserve(count);
    byId_.reserve(size_t(count));

    std::vector<uint8_t> raw(size_t(count) * kEntrySize);
    if (count) stream.read(raw.data(), int(raw.size()));
    auto i32 = [](const uint8_t *p) {
        return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                       uint32_t(p[3]) << 24);
    };
    int64_t maxId = -1;
    int32_t expectedStart = BaseOffset;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *p = raw.data() + size_t(i) * kEntrySize;
        CheckVersion(p[0]);
        auto *e = new TBlockIndexEntry;
        e->IsIdle = p[1] ? 1 : 0;
        e->StartOffset = i32(p + 2);
        e->EndOffset = i32(p + 6);
        e->PrevID = i32(p + 10);
        e->ID = i32(p + 14);
        e->NextID = i32(p + 18);
        e->Reserved = i32(p + 22);
        e->Pos = i;
        e->Saved = !e->IsIdle;
        BlockIndex.Append(e);
        // Blocks must tile the data area in order; anything else would let a
        // later move or cut reach bytes that belong to something else.
        if (e->StartOffset != expectedStart || e->EndOffset < e->StartOffset ||
            e->EndOffset > limit)
            _Corrupt("TLinearStorage::_LoadFromStream()",
                     "block offsets out of order or out of file", e->StartOffset, e->EndOffset);
        if (e->ID < 0 || !byId_.emplace(e->ID, e).second)
            _Corrupt("TLinearStorage::_LoadFromStream()", "duplicate or negative block id", e->ID,
                     i);
        expectedStart = e->EndOffset;
        maxId = std::max<int64_t>(maxId, e->ID);
        if (e->IsIdle) idle_.insert(idle_.end(), e);
    }
    for (int32_t i = 0; i < count; ++i) {
        const TBlockIndexEntry *e = BlockIndex[i];
        if (e->IsIdle && (e->PrevID != -1 || e->NextID != -1))
            _Corrupt("TLinearStorage::_LoadFromStream()", "idle block with links", e->ID,
                     e->NextID);
        if (!e->IsIdle && e->NextID != -1) {
            const TBlockIndexEntry *n = EntryByID(e->NextID);
            if (!n || n->IsIdle || n->PrevID != e->ID)
                _Corrupt("TLinearStorage::_LoadFromStream()", "broken block chain", e->ID,
                         e->NextID);
        }
    }
    if (count > 0 && idCount < maxId + 1) {
        std::string params =
            "MaxID = " + std::to_string(maxId + 1) + "\nIdCount = " + std::to_string(idCount);
        throw EMyLocaleException("TLinearStorage.StreamLogicErr",
                                 "Linear Storage Stream logic errors!",
                                 "TLinearStorage::_LoadFromStream()", params.c_str(), nullptr);
    }
    IdCount_ = idCount;
    if (maxId + 1 < IdCount_) IdCount_ = int32_t(maxId + 1);
    if (count == 0) IdCount_ = 100;
}

void TLinearStorage::_SaveToStream(TMyStream &stream) const {
    int32_t count = BlockIndex.Count();
    auto put = [](uint8_t *p, int32_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(uint32_t(v) >> 8);
        p[2] = uint8_t(uint32_t(v) >> 16);
        p[3] = uint8_t(uint32_t(v) >> 24);
    };
    uint8_t head[9];
    head[0] = 1;
    put(&head[1], IdCount_);
    put(&head[5], count);
    stream.write(head, 9);
    // Entries go out in pieces through one small buffer.
    constexpr int kPerPiece = 1024;
    uint8_t piece[kPerPiece * kEntrySize];
    for (int32_t first = 0; first < count; first += kPerPiece) {
        int n = std::min(kPerPiece, count - first);
        for (int k = 0; k < n; ++k) {
            const TBlockIndexEntry *e = BlockIndex[first + k];
            uint8_t *p = piece + size_t(k) * kEntrySize;
            p[0] = 1;
            p[1] = e->IsIdle;
            put(p + 2, e->StartOffset);
            put(p + 6, e->EndOffset);
            put(p + 10, e->PrevID);
            put(p + 14, e->ID);
            put(p + 18, e->NextID);
            put(p + 22, e->Reserved);
        }
        stream.write(piece, n * kEntrySize);
    }
}

// --- writing ---------------------------------------------------------------

void TLinearStorage::_CopyIn(TMyStream &source, int32_t at, int32_t length, uint32_t *checksum) {
    if (length <= 0) return;
    int available = source.GetAvailable();
    if (length > available) {
        throw EMyLocaleException(
            "TMyStream.CopyStreamSizeErr", "Fails to copy stream due to stream size!",
            "TMyStream::CopyFrom(TMyStream&src,int len)",
            MyFormatParams("AvailableSize = %d\nRequiredSize = %d\nSrcStreamName = %s\n"
                           "DestStreamName = %s",
                           available, length, source.GetName(), Stream->GetName())
                .c_str(),
            nullptr);
    }
    if (copyBuffer_.size() < size_t(std::min(length, kCopyChunk)))
        copyBuffer_.resize(size_t(std::min(length, kCopyChunk)));
    Stream->seek(at, 0);
    for (int32_t left = length; left > 0;) {
        int32_t n = std::min(left, int32_t(copyBuffer_.size()));
        source.read(copyBuffer_.data(), n);
        if (checksum) *checksum = MyTools::ChecksumUpdate(*checksum, copyBuffer_.data(), size_t(n));
        Stream->write(copyBuffer_.data(), n);
        if (writeBehind_) writeBehind_->Wrote(at, at + n);
        at += n;
        left -= n;
    }
}

int TLinearStorage::_AppendStreamData_Index(TMyStream &source, int32_t length, uint32_t *checksum) {
    _CheckReadonly();
    int32_t start = GetDataEnd();
    if (!Stream->TryExpand(length)) {
        std::string params = "RequiredSpace = " + std::to_string(length) +
                             "\nCurStreamSize = " + std::to_string(Stream->GetSize()) +
                             "\nStorageName = " + Stream->GetName();
        throw EMyLocaleException(
            "TLinearStorage.AppendOutOfStorageCapacity",
            "Out of storage capacity while appending data.\nAlso maybe network connection errors, "
            "or other file I/O errors !",
            "TLinearStorage::_AppendStreamData_Index()", params.c_str(),
            "To ensure your information stored stably & safely, a reliable hard disk with enough "
            "free space is very necessary.");
    }
    _CopyIn(source, start, length, checksum);
    auto *e = new TBlockIndexEntry;
    e->ID = _GetUniqueID();
    e->IsIdle = 1;
    e->StartOffset = start;
    e->EndOffset = start + length; // a short write raises
    _Insert(BlockIndex.Count(), e);
    return BlockIndex.Count() - 1;
}

int TLinearStorage::_FillIdleBlock_Index(int index, TMyStream &source, int32_t length,
                                         uint32_t *checksum) {
    _CheckReadonly();
    TBlockIndexEntry *e = BlockIndex.Get(index);
    if (!e) return -1;
    int32_t oldEnd = e->EndOffset;
    int32_t rest = e->Size() - length;
    const bool restZeroed = e->IsIdle && e->Zeroed;
    // A copy that breaks off (a stopped import) leaves bytes in the block.
    e->Zeroed = false;
    _CopyIn(source, e->StartOffset, length, checksum);
    e->EndOffset = e->StartOffset + length;
    e->PrevID = e->NextID = -1;
    _SetIdle(e, true);
    if (rest > 0) {
        auto *r = new TBlockIndexEntry;
        r->ID = _GetUniqueID();
        r->IsIdle = 1;
        r->StartOffset = e->EndOffset;
        r->EndOffset = oldEnd;
        r->Zeroed = restZeroed;
        _Insert(index + 1, r);
    }
    return index;
}

int32_t TLinearStorage::WriteStream(TMyStream &source, int32_t maxLength, uint32_t *checksum) {
    _CheckReadonly();
    try {
        return _WriteStream(source, maxLength, checksum);
    } catch (...) {
        // Nothing references what a failed write appended: the file goes back
        // to where the blocks end, so that a full disk is not left fuller.
        try {
            if (Stream->GetSize() > GetDataEnd()) Stream->SetSize(GetDataEnd());
        } catch (...) {
        }
        throw;
    }
}

int32_t TLinearStorage::_WriteStream(TMyStream &source, int32_t maxLength, uint32_t *checksum) {
    int32_t remaining = source.GetAvailable();
    if (maxLength >= 0) remaining = std::min(remaining, maxLength);
    if (remaining < 1) return -1;

    // The blocks are filled in chain order, so the checksum runs along with them.
    uint32_t value = 0;
    uint32_t *sum = checksum ? &value : nullptr;

    // Idle blocks first-fit in file order. Only the last one filled can be split,
    // and its rest goes after it, so the walk is not disturbed.
    std::vector<TBlockIndexEntry *> noted;
    for (auto it = idle_.begin(); it != idle_.end() && remaining > 0; ++it) {
        TBlockIndexEntry *e = *it;
        if (e->PrevID != -1 || e->NextID != -1) FatalErr();
        int32_t size = e->Size();
        if (size == 0 || e->Saved) continue;
        if (size >= remaining) {
            _FillIdleBlock_Index(e->Pos, source, remaining, sum);
            noted.push_back(e);
            remaining = 0;
            break;
        }
        _FillIdleBlock_Index(e->Pos, source, size, sum);
        noted.push_back(e);
        remaining -= size;
    }
    if (remaining > 0) noted.push_back(BlockIndex[_AppendStreamData_Index(source, remaining, sum)]);
    if (noted.empty()) FatalErr();

    TBlockIndexEntry *prev = nullptr;
    for (TBlockIndexEntry *e : noted) {
        _SetIdle(e, false);
        e->PrevID = prev ? prev->ID : -1;
        if (prev) prev->NextID = e->ID;
        prev = e;
    }
    if (checksum) *checksum = value;
    return noted.front()->ID;
}

// --- reading ---------------------------------------------------------------

std::vector<int> TLinearStorage::_CollectChain(int32_t id) const {
    std::vector<int> chain;
    const TBlockIndexEntry *e = EntryByID(id);
    while (e) {
        chain.push_back(e->Pos);
        if (int(chain.size()) > BlockIndex.Count())
            _Corrupt("TLinearStorage::_CollectChain()", "block chain loops", id, e->ID);
        if (e->NextID < 0) break;
        const TBlockIndexEntry *next = EntryByID(e->NextID);
        if (!next)
            _Corrupt("TLinearStorage::_CollectChain()", "block chain leaves the index", id,
                     e->NextID);
        e = next;
    }
    return chain;
}

bool TLinearStorage::ReadStream(int32_t id, TMyStream &destination, uint32_t *checksum) {
    if (_IndexOfID(id) < 0) return false;
    uint32_t value = 0;
    for (int i : _CollectChain(id)) {
        const TBlockIndexEntry *e = BlockIndex[i];
        Stream->seek(e->StartOffset, 0);
        for (int32_t left = e->Size(); left > 0;) {
            int32_t n = std::min(left, kCopyChunk);
            if (copyBuffer_.size() < size_t(n)) copyBuffer_.resize(size_t(n));
            Stream->read(copyBuffer_.data(), n);
            if (checksum) value = MyTools::ChecksumUpdate(value, copyBuffer_.data(), size_t(n));
            destination.write(copyBuffer_.data(), n);
            left -= n;
        }
    }
    if (checksum) *checksum = value;
    return true;
}

int32_t TLinearStorage::GetStreamLength(int32_t id) {
    int64_t total = 0;
    if (_IndexOfID(id) < 0) return 0;
    for (int i : _CollectChain(id))
        total += BlockIndex[i]->Size();
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

uint32_t TLinearStorage::GetStreamChecksum(int32_t id) {
    uint32_t value = 0;
    if (_IndexOfID(id) < 0) return 0;
    for (int i : _CollectChain(id)) {
        const TBlockIndexEntry *e = BlockIndex[i];
        Stream->seek(e->StartOffset, 0);
        for (int32_t left = e->Size(); left > 0;) {
            int32_t n = std::min(left, kCopyChunk);
            if (copyBuffer_.size() < size_t(n)) copyBuffer_.resize(size_t(n));
            Stream->read(copyBuffer_.data(), n);
            value = MyTools::ChecksumUpdate(value, copyBuffer_.data(), size_t(n));
            left -= n;
        }
    }
    return value;
}

// --- freeing ---------------------------------------------------------------

int32_t TLinearStorage::FreeStream(int32_t id) {
    if (id < 0) return 0;
    std::vector<int32_t> ids;
    std::unordered_set<int32_t> seen;
    for (int32_t cur = id; cur >= 0;) {
        const TBlockIndexEntry *e = EntryByID(cur);
        ids.push_back(cur);
        if (!e || !seen.insert(cur).second) break; // a loop ends the walk
        cur = e->NextID;
    }
    for (int32_t cur : ids) {
        int index = _IndexOfID(cur);
        if (index >= 0 && !BlockIndex[index]->IsIdle) _FreeBlock_Index(index);
    }
    return int32_t(ids.size());
}

bool TLinearStorage::_FreeBlock_Index(int index, bool cutStream) {
    _CheckReadonly();
    TBlockIndexEntry *e = BlockIndex.Get(index);
    if (!e) return false;
    _SetIdle(e, true);
    e->PrevID = e->NextID = -1;
    _MergeIdleBlock_Index(index, cutStream);
    return true;
}

int TLinearStorage::_MergeIdleBlock_Index(int index, bool cutStream) {
    _CheckReadonly();
    TBlockIndexEntry *e = BlockIndex.Get(index);
    if (!e) return -1;
    int bits = 0;
    TBlockIndexEntry *next = BlockIndex.Get(index + 1);
    if (next && next->IsIdle) {
        e->EndOffset += next->Size();
        e->Saved = e->Saved || next->Saved;
        e->Zeroed = e->Zeroed && next->Zeroed;
        _Remove(index + 1);
        bits |= 1;
    }
    TBlockIndexEntry *prev = BlockIndex.Get(index - 1);
    if (prev && prev->IsIdle) {
        prev->EndOffset += e->Size();
        prev->Saved = prev->Saved || e->Saved;
        prev->Zeroed = prev->Zeroed && e->Zeroed;
        _Remove(index);
        --index;
        e = prev;
        bits |= 2;
    }
    if (index == BlockIndex.Count() - 1) {
        // Bytes the saved state may reference stay in the file until the next
        // save decides where its FAT goes.
        if (cutStream && e->Saved) return bits;
        int32_t size = e->Size();
        if (cutStream) Stream->SetSize(Stream->GetSize() - size);
        _Remove(index);
        bits |= 4;
    }
    return bits;
}

// --- compaction ------------------------------------------------------------

int TLinearStorage::_FirstIdleBlock_Index() const {
    return idle_.empty() ? -1 : (*idle_.begin())->Pos;
}

int TLinearStorage::_FillFirstIdleBlock_Index() {
    int i = _FirstIdleBlock_Index();
    if (i < 0) return -1;
    if (i == BlockIndex.Count() - 1) {
        // Only a damaged file ends in an idle block: give the space back.
        // Bytes the saved state still references stay: nothing left to move.
        if (!(_MergeIdleBlock_Index(i) & 4)) return -1;
        return i;
    }
    TBlockIndexEntry *idle = BlockIndex[i];
    TBlockIndexEntry *next = BlockIndex[i + 1];
    if (next->IsIdle) {
        // Two idle blocks side by side (only from a damaged file): join them
        // rather than move one, whose place in the idle set would go stale.
        _MergeIdleBlock_Index(i);
        return i;
    }
    int32_t d = idle->Size();
    int32_t n = next->Size();
    if (Stream->MoveData(next->StartOffset, n, d) != n) {
        std::string params =
            "FreeBlock = " + std::to_string(i) + "\nOffsetMove = " + std::to_string(d);
        throw EMyLocaleException(
            "TLinearStorage.MoveDataFailure", "Move stream data block failure!",
            "TLinearStorage::_FillFirstIdleBlock_Index()", params.c_str(),
            "Unfortunately, if you see this, I bet the package would have been "
            "corrupted very probably.");
    }
    next->StartOffset -= d;
    next->EndOffset -= d;
    idle_.erase(idle);
    idle->StartOffset += n;
    idle->EndOffset += n;
    idle->Zeroed = false; // it holds the moved block's old bytes now
    idle_.insert(idle);
    _Swap(i, i + 1);
    _MergeIdleBlock_Index(i + 1);
    return i;
}

int32_t TLinearStorage::Compact(OptimizeCallback callback, intptr_t user) {
    _CheckReadonly();
    int32_t total = GetBlockCount();
    uint8_t stop = 0;
    int32_t moved = 0;
    for (;;) {
        int i = _FillFirstIdleBlock_Index();
        if (i < 0) break;
        ++moved;
        if (callback) {
            callback(total, moved, i, user, &stop);
            if (stop) break;
        }
    }
    return moved;
}

// --- the owner's protected region ------------------------------------------

bool TLinearStorage::AddZeroIDBlock(int32_t start, int32_t end) {
    if (byId_.count(0)) return false;
    auto *e = new TBlockIndexEntry;
    e->IsIdle = 0;
    e->StartOffset = start;
    e->EndOffset = end;
    e->ID = 0;
    e->Saved = true;
    _Insert(BlockIndex.Count(), e);
    return true;
}

bool TLinearStorage::AddIdleBlockUpTo(int32_t end) {
    const int32_t start = GetDataEnd();
    if (end <= start) return false;
    TBlockIndexEntry *last = BlockIndex.Get(BlockIndex.Count() - 1);
    if (last && last->IsIdle) {
        last->EndOffset = end; // its place in the idle set depends only on its start
        last->Zeroed = false;
        return true;
    }
    auto *e = new TBlockIndexEntry;
    e->ID = _GetUniqueID();
    e->IsIdle = 1;
    e->StartOffset = start;
    e->EndOffset = end;
    _Insert(BlockIndex.Count(), e);
    return true;
}

bool TLinearStorage::AddSavedBlockUpTo(int32_t end) {
    if (!AddIdleBlockUpTo(end)) return false;
    BlockIndex[BlockIndex.Count() - 1]->Saved = true;
    return true;
}

void TLinearStorage::ProtectIdleFrom(int32_t offset) {
    for (TBlockIndexEntry *e : idle_)
        if (e->EndOffset > offset) {
            e->Saved = true;
            e->Zeroed = false;
        }
}

void TLinearStorage::MarkSaved() {
    for (int i = 0; i < BlockIndex.Count(); ++i)
        BlockIndex[i]->Saved = !BlockIndex[i]->IsIdle;
}

int64_t TLinearStorage::EraseIdle(bool check, const std::function<void()> &barrier) {
    _CheckReadonly();
    constexpr int32_t kRun = 1 << 20;
    const int32_t size = Stream->GetSize();
    std::vector<TBlockIndexEntry *> erased;
    std::vector<char> zeros;
    int64_t written = 0;
    for (TBlockIndexEntry *e : idle_) {
        if (e->Zeroed || e->Saved) continue;
        const int32_t end = std::min(e->EndOffset, size);
        for (int32_t at = e->StartOffset; at < end;) {
            const int32_t n = std::min(kRun, end - at);
            if (check) {
                if (copyBuffer_.size() < size_t(n)) copyBuffer_.resize(size_t(n));
                Stream->seek(at, 0);
                Stream->read(copyBuffer_.data(), n);
                const char *p = copyBuffer_.data();
                if (std::all_of(p, p + n, [](char c) { return c == 0; })) {
                    at += n;
                    continue;
                }
            }
            if (zeros.empty()) zeros.assign(size_t(kRun), 0);
            Stream->seek(at, 0);
            Stream->write(zeros.data(), n);
            written += n;
            at += n;
        }
        erased.push_back(e);
    }
    Stream->seek(0, 2);
    if (written > 0) barrier();
    for (TBlockIndexEntry *e : erased)
        e->Zeroed = true;
    return written;
}

bool TLinearStorage::ReleaseZeroIDBlock(bool cutStream) {
    auto it = byId_.find(0);
    if (it == byId_.end()) return false;
    _CheckReadonly();
    TBlockIndexEntry *e = it->second;
    int32_t fresh = _GetUniqueID();
    byId_.erase(it);
    e->ID = fresh;
    byId_[fresh] = e;
    return _FreeBlock_Index(e->Pos, cutStream);
}
