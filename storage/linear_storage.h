// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// TLinearStorage: the block store under the container file.
//
// The flat stream holds blocks that tile it from the base offset without gaps;
// a stored stream is a chain of blocks linked by id. Index record:
//
//   OFFSET SIZE DESCRIPTION
//   0      1    version, 1
//   1      4    IdCount, next id to hand out
//   5      4    entry count n
//   9      26*n entries:
//                 +0 version 1, +1 IsIdle, +2 StartOffset, +6 EndOffset,
//                 +10 PrevID, +14 ID, +18 NextID, +22 Reserved (int32 each)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "callbacks.h"
#include "containers.h"

class TMyStream;
class TWriteBehind;

struct TBlockIndexEntry {
    uint8_t IsIdle = 1;      // 1: belongs to no stored stream
    int32_t StartOffset = 0; // absolute offset of the first byte
    int32_t EndOffset = 0;   // absolute offset just past the last byte
    int32_t PrevID = -1;     // previous block of the same stream, -1 for none
    int32_t ID = 0;          // unique in the index
    int32_t NextID = -1;     // next block of the same stream, -1 for none
    int32_t Reserved = 0;    // kept unchanged
    int32_t Pos = 0;         // not stored: the entry's place in the index
    // Not stored: the last saved state of the file may reference these bytes.
    // Such a block, once freed, is not filled again before the next save, so
    // closing without saving leaves every saved content intact.
    bool Saved = false;
    // Not stored: an idle block whose bytes are known to be zeros.
    bool Zeroed = false;

    int32_t Size() const {
        return EndOffset >= StartOffset ? EndOffset - StartOffset : StartOffset - EndOffset;
    }
};

class TLinearStorage {
  public:
    static constexpr int kEntrySize = 26;

    TLinearStorage(TMyStream *stream, bool readOnly, int32_t baseOffset);
    ~TLinearStorage();
    TLinearStorage(const TLinearStorage &) = delete;
    TLinearStorage &operator=(const TLinearStorage &) = delete;

    // Stores the bytes from source's position (at most maxLength, -1 for all) as a
    // new chain; returns its id or -1 when there was nothing to store. checksum,
    // when given, receives GetStreamChecksum of the new chain, taken as it is written.
    int32_t WriteStream(TMyStream &source, int32_t maxLength, uint32_t *checksum = nullptr);
    // An id that no block has and none is given until the stream written
    // with it (WriteStreamAs) or ReleaseID: an encrypted stream is bound to
    // the id of its chain before the chain exists.
    int32_t ReserveID();
    void ReleaseID(int32_t id);
    // WriteStream whose chain's first block gets the reserved id firstId,
    // which is used up; -1 (and the id still reserved) when nothing was stored.
    int32_t WriteStreamAs(int32_t firstId, TMyStream &source, int32_t maxLength,
                          uint32_t *checksum = nullptr);
    // Appends the chain's bytes to destination; false when id names no block.
    // checksum, when given, receives GetStreamChecksum of the chain, taken on the way.
    bool ReadStream(int32_t id, TMyStream &destination, uint32_t *checksum = nullptr);
    int32_t FreeStream(int32_t id);
    int32_t GetStreamLength(int32_t id);
    uint32_t GetStreamChecksum(int32_t id);

    // Reads the index record. Blocks must tile [base offset, limit]: the data
    // must not reach past limit (where the owner keeps its own bytes).
    void _LoadFromStream(TMyStream &stream, int32_t limit = INT32_MAX);
    void _SaveToStream(TMyStream &stream) const;

    int32_t GetBlockCount() const { return BlockIndex.Count(); }
    int32_t GetTotalSize() const;
    int32_t GetFragmentSize() const;
    int32_t GetDataEnd() const;
    int32_t Compact(OptimizeCallback callback, intptr_t user);

    bool AddZeroIDBlock(int32_t start, int32_t end);
    // Covers the bytes from the data end up to end with an idle block, so that
    // the blocks keep tiling the file up to the owner's region behind them.
    bool AddIdleBlockUpTo(int32_t end);
    // The same for bytes the saved state on disk may still reference: the
    // block is not filled again before the next save, and not cut off.
    bool AddSavedBlockUpTo(int32_t end);
    // Idle blocks reaching past offset keep their bytes until the next save.
    void ProtectIdleFrom(int32_t offset);
    // The owner has written a new saved state: only the blocks in use now are
    // referenced by it.
    void MarkSaved();
    // Overwrites with zeros every idle block that may still hold the bytes of
    // a removed or replaced content, for blocks no saved state references (the
    // owner calls it once a save has committed, and at an open for writing).
    // barrier runs once when anything was written, before the blocks count as
    // erased; with check, runs that read as zeros already are not written.
    // Returns the bytes written.
    int64_t EraseIdle(bool check, const std::function<void()> &barrier);
    bool ReleaseZeroIDBlock(bool cutStream = true);

    // True when id names the first block of a used chain.
    bool IsStreamStart(int32_t id) const;
    const TBlockIndexEntry *EntryAt(int index) const { return BlockIndex.Get(index); }
    const TBlockIndexEntry *EntryByID(int32_t id) const;
    int32_t IdCount() const { return IdCount_; }
    int32_t GetBaseOffset() const { return BaseOffset; }
    // Where the blocks start; only while the index is empty (an encrypted
    // document keeps its key record in front of them).
    void SetBaseOffset(int32_t base);
    bool IsReadOnly() const { return ReadOnly; }
    TMyStream *GetStream() const { return Stream; }
    // The document's file was replaced by a copy with the same blocks.
    void SetStream(TMyStream *stream);
    // Bytes of new content handed to the disk ahead of the next save.
    int64_t WrittenBehind() const;
    // Before the save's barrier: waits until no early sync of new content is
    // running, and raises "TMyStream.FlushErr" when one of them failed (the
    // failure stays: the bytes it was about are not known to be on the disk).
    void SettleWriteBehind();
    // Ends the early syncs; the owner calls it before it closes the file.
    void StopWriteBehind();
    // The call the early syncs make (fdatasync); tests put a failing one here.
    static int (*WriteBehindSync)(int fd);

    // Value copies of the index, to put it back when a save fails half-way.
    std::vector<TBlockIndexEntry> Snapshot() const;
    void SnapshotInto(std::vector<TBlockIndexEntry> &out) const;
    void Restore(const std::vector<TBlockIndexEntry> &entries, int32_t idCount);

    void _CheckReadonly() const;
    int32_t _WriteStream(TMyStream &source, int32_t maxLength, uint32_t *checksum);
    int32_t _GetUniqueID();
    int _IndexOfID(int32_t id) const;
    // checksum, when given, is carried on over the copied bytes.
    int _AppendStreamData_Index(TMyStream &source, int32_t length, uint32_t *checksum = nullptr);
    int _FillIdleBlock_Index(int index, TMyStream &source, int32_t length,
                             uint32_t *checksum = nullptr);
    bool _FreeBlock_Index(int index, bool cutStream = true);
    int _MergeIdleBlock_Index(int index, bool cutStream = true);
    int _FirstIdleBlock_Index() const;
    int _FillFirstIdleBlock_Index();

  private:
    // The chain starting at id, in order; raises on a loop or a dangling link.
    std::vector<int> _CollectChain(int32_t id) const;
    void _Insert(int index, TBlockIndexEntry *e);
    void _Remove(int index);
    void _Swap(int a, int b);
    void _Renumber(int from);
    [[noreturn]] void _Corrupt(const char *where, const char *what, int64_t a, int64_t b) const;

    bool ReadOnly;
    TObjList<TBlockIndexEntry *> BlockIndex{true, 32};
    TMyStream *Stream;
    int32_t BaseOffset;
    int32_t IdCount_ = 100;
    std::unordered_map<int32_t, TBlockIndexEntry *> byId_; // kept in step with BlockIndex
    std::set<int32_t> reserved_;                           // ReserveID's, not in use yet
    struct ByStart {
        bool operator()(const TBlockIndexEntry *a, const TBlockIndexEntry *b) const {
            return a->StartOffset != b->StartOffset ? a->StartOffset < b->StartOffset
                                                    : a->ID < b->ID;
        }
    };
    std::set<TBlockIndexEntry *, ByStart> idle_; // the idle blocks, in file order
    void _SetIdle(TBlockIndexEntry *e, bool idle);
    // Copies length bytes from source to offset at in the stream.
    void _CopyIn(TMyStream &source, int32_t at, int32_t length, uint32_t *checksum);
    std::vector<char> copyBuffer_; // reused by _CopyIn and GetStreamChecksum

    // Write-behind: new content is handed to the disk in runs while more is
    // being added, so the barrier of the next save has little left to wait
    // for. It orders nothing the save relies on: the save's barrier still
    // comes before its header. Null unless Stream is a writable file.
    std::unique_ptr<TWriteBehind> writeBehind_;
};
