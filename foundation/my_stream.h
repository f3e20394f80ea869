// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Checked byte streams. Each operation has a raw virtual primitive that reports
// how much it did, and a checking wrapper that raises when it did less; storage
// code only calls the wrappers, so a short transfer never goes unnoticed.
// Sizes, offsets and positions are signed 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TMyStream {
  public:
    virtual ~TMyStream();

    virtual bool _flush() { return true; }
    // A write barrier: every byte written before it is on the medium before
    // anything written after it. Memory streams have nothing to wait for.
    virtual bool _sync() { return true; }
    virtual const char *GetName() const = 0;
    virtual int _read(void *buffer, int length) = 0;
    virtual int _write(const void *buffer, int length) = 0;
    virtual int _SetSize(int size) = 0;           // negative on failure
    virtual int seek(int offset, int origin) = 0; // 0 begin, 1 current, 2 end

    int read(void *buffer, int length);
    int write(const void *buffer, int length);
    int SetSize(int size);
    void flush();
    void sync(); // raises "TMyStream.FlushErr" like flush
    int GetPosition() { return seek(0, 1); }
    int GetSize();
    int GetAvailable();
    int CopyFrom(TMyStream &source, int length);
    bool TryExpand(int extra);
    int MoveData(int start, int length, int distance);

    // Little-endian helpers over read/write.
    void WriteInt32(int32_t v);
    int32_t ReadInt32();
    void WriteUInt32(uint32_t v) { WriteInt32(int32_t(v)); }
    uint32_t ReadUInt32() { return uint32_t(ReadInt32()); }
    void WriteByte(uint8_t v) { write(&v, 1); }
    uint8_t ReadByte();
};

class TMyMemoryStream : public TMyStream {
  public:
    explicit TMyMemoryStream(int growStep = 512);

    const char *GetName() const override { return "TMyMemoryStream Instance"; }
    int _read(void *buffer, int length) override;
    int _write(const void *buffer, int length) override;
    int _SetSize(int size) override;
    int seek(int offset, int origin) override;

    // Empties the stream but keeps its buffer, for a stream that is refilled
    // again and again (each fresh page costs a fault).
    void Rewind() { size_ = position_ = 0; }
    void Reserve(int bytes) {
        if (bytes > 0 && size_t(bytes) > data_.size()) data_.resize(size_t(bytes), 0);
    }
    const char *Memory() const { return data_.data(); }
    char *Memory() { return data_.data(); }

  private:
    std::vector<char> data_; // capacity in whole grow steps; data_.size() is the capacity
    int growStep_;
    int position_ = 0;
    int size_ = 0;
};
