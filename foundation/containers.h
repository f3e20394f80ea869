// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Growable arrays and scope helpers that the storage engine's lists are built on.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "my_exception.h"

// A growable array of plain values. At() outside the elements yields a scratch
// copy of the default value, so neighbours of the ends read as "nothing".
template <class T> class TDynaDataArrayBase {
    // Find compares elements byte by byte with memcmp, and inserting or removing shifts them by
    // plain copies, so element types with their own copy logic or destructor are refused.
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");

  public:
    // A step of zero or less becomes 1, because Reserve divides by growStep_ and Insert relies on
    // Grow adding at least one free slot.
    explicit TDynaDataArrayBase(T defaultValue = T(), int growStep = 32)
        : default_(defaultValue), growStep_(growStep <= 0 ? 1 : growStep) {}
    TDynaDataArrayBase(const TDynaDataArrayBase &) = delete;
    TDynaDataArrayBase &operator=(const TDynaDataArrayBase &) = delete;
    virtual ~TDynaDataArrayBase() = default;

    // Swapping with an empty vector gives the memory back, which clearing the vector would not
    // promise. The grow step becomes 32 here, whatever the constructor was given.
    virtual void Clear() {
        std::vector<T>().swap(data_);
        count_ = capacity_ = 0;
        growStep_ = 32;
    }
    // The capacity grows by whole grow steps as documented; the buffer below
    // grows geometrically, so long runs of appends stay linear.
    virtual void Grow(int steps, bool keep) {
        int add = std::max(steps, 1) * growStep_;
        // Without keep the elements are dropped, but the capacity still grows on top of the old
        // one: 10 elements in 32 slots become 0 elements in 64 slots after one step of 32.
        if (!keep) {
            std::fill_n(data_.begin(), count_, T());
            count_ = 0;
        }
        capacity_ += add;
        data_.resize(size_t(capacity_), T());
    }
    // Overwrites the whole capacity, spare slots included, and leaves count_ alone.
    virtual void Fill(T value) { std::fill(data_.begin(), data_.end(), value); }
    [[noreturn]] virtual void Error() {
        MyInternalFailure("TDynaDataArrayBase: count exceeds capacity");
    }
    // Without free only count_ changes, and the slots keep their old values. With free the virtual
    // Clear runs, so a derived list's own version takes part.
    virtual int Reset(bool free) {
        if (free)
            Clear();
        else
            count_ = 0;
        return capacity_;
    }
    // A pointer to an element holds only until the buffer is next reallocated. All misses share
    // scratch_, which is refilled each time, so a value written there does not last.
    virtual T *At(int index) {
        if (index < 0 || index >= count_) {
            scratch_ = default_;
            return &scratch_;
        }
        return &data_[size_t(index)];
    }
    virtual bool Set(int index, T value) {
        if (index < 0 || index >= count_) return false;
        data_[size_t(index)] = value;
        return true;
    }
    // The extra slots come on top of the capacity, not of the free slots. With a step of 32, extra
    // = 40 gives (40 + 31) / 32 = 2 steps, hence 64 more slots.
    virtual void Reserve(int extra, bool keep = true) {
        if (extra < 1) return;
        Grow((extra + growStep_ - 1) / growStep_, keep);
    }
    virtual int ShrinkToFit() {
        int freed = capacity_ - count_;
        if (!freed) return 0;
        data_.resize(size_t(count_));
        data_.shrink_to_fit();
        capacity_ = count_;
        return freed;
    }
    // Only the counted elements are taken over; this array keeps its own default value and grow
    // step.
    virtual void Assign(const TDynaDataArrayBase &other) {
        if (&other == this) return;
        data_.assign(other.data_.begin(), other.data_.begin() + other.count_);
        count_ = capacity_ = other.count_;
    }
    virtual int Insert(int index, T value) {
        if (count_ > capacity_) Error();
        if (count_ == capacity_) Grow(1, true);
        // A position outside the array is moved to the nearest end instead of being refused, so
        // the returned index may differ from the one asked for.
        index = std::clamp(index, 0, count_);
        // The ranges overlap, so the tail is shifted from its last element down. The slot at
        // count_ exists because a full array has just grown.
        std::copy_backward(data_.begin() + index, data_.begin() + count_,
                           data_.begin() + count_ + 1);
        data_[size_t(index)] = value;
        ++count_;
        return index;
    }
    int Append(T value) { return Insert(count_, value); }
    virtual bool Remove(int index) {
        if (index < 0 || index >= count_) return false;
        std::copy(data_.begin() + index + 1, data_.begin() + count_, data_.begin() + index);
        --count_;
        data_[size_t(count_)] = T();
        return true;
    }
    // Equality means equal bytes, not operator==: padding counts, and 0.0 does not match -0.0.
    virtual int Find(T value) const {
        for (int i = 0; i < count_; ++i)
            if (memcmp(&data_[size_t(i)], &value, sizeof(T)) == 0) return i;
        return -1;
    }
    virtual void Swap(int a, int b) {
        if (a < 0 || b < 0 || a >= count_ || b >= count_) return;
        std::swap(data_[size_t(a)], data_[size_t(b)]);
    }
    // The target is the element's final index. Moving 0 to 2 in a, b, c, d shifts b and c down and
    // gives b, c, a, d.
    virtual void Move(int from, int to) {
        if (from < 0 || from >= count_) return;
        to = std::clamp(to, 0, count_ - 1);
        if (from == to) return;
        T v = data_[size_t(from)];
        if (from < to)
            std::copy(data_.begin() + from + 1, data_.begin() + to + 1, data_.begin() + from);
        else
            std::copy_backward(data_.begin() + to, data_.begin() + from, data_.begin() + from + 1);
        data_[size_t(to)] = v;
    }

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    int GrowStep() const { return growStep_; }
    T DefaultValue() const { return default_; }
    T Get(int index) const {
        return (index < 0 || index >= count_) ? default_ : data_[size_t(index)];
    }
    T *Data() { return data_.data(); }
    const T *Data() const { return data_.data(); }

  protected:
    std::vector<T> data_; // size() == capacity_
    T default_;
    int growStep_;
    int count_ = 0;
    int capacity_ = 0;
    T scratch_{};
};

// A list of object pointers; an owning list deletes what it drops.
template <class P> class TObjList;
template <class T> class TObjList<T *> : public TDynaDataArrayBase<T *> {
    using Base = TDynaDataArrayBase<T *>;

  public:
    explicit TObjList(bool ownsObjects = true, int growStep = 32)
        : Base(nullptr, growStep), OwnsObjects(ownsObjects) {}
    // The base destructor knows nothing of ownership and could no longer reach this class's Clear,
    // so the objects have to be dropped here.
    ~TObjList() override { Clear(); }

    void Clear() override {
        DropAll();
        Base::Clear();
    }
    // With free set, Base::Reset calls the virtual Clear and DropAll runs a second time. That is
    // harmless because the first pass left null pointers in an owning list.
    int Reset(bool free) override {
        DropAll();
        return Base::Reset(free);
    }
    // A refused index leaves the new object with the caller. Storing the pointer already in the
    // slot must not delete it, hence the comparison.
    bool Set(int index, T *value) override {
        if (index < 0 || index >= this->count_) return false;
        if (OwnsObjects && this->data_[index] != value) delete this->data_[index];
        this->data_[index] = value;
        return true;
    }
    bool Remove(int index) override { return Remove(index, OwnsObjects); }
    virtual void DeleteObject(T *&pointer) {
        delete pointer;
        pointer = nullptr;
    }
    virtual bool Remove(int index, bool deleteObject) {
        if (index < 0 || index >= this->count_) return false;
        T *p = this->data_[index];
        // The slot is closed before the object is deleted, so a destructor that looks at the list
        // finds it consistent.
        Base::Remove(index);
        if (deleteObject) delete p;
        return true;
    }
    // Yields null outside the elements, since the constructor passes nullptr as the default value.
    T *operator[](int index) const { return this->Get(index); }

    // Consulted at the moment an object is dropped, so changing it also affects pointers already
    // in the list.
    bool OwnsObjects;

  private:
    void DropAll() {
        if (OwnsObjects)
            for (int i = 0; i < this->count_; ++i) {
                delete this->data_[i];
                this->data_[i] = nullptr;
            }
    }
};

template <class T> class TAutoBuffer : public TDynaDataArrayBase<T> {
  public:
    TAutoBuffer(T defaultValue, int initialCapacity, int growStep)
        : TDynaDataArrayBase<T>(defaultValue, growStep) {
        // Only capacity is made, rounded up to whole steps; Count() stays 0. An initial capacity
        // of 100 with a step of 32 gives 128 slots.
        this->Reserve(initialCapacity);
    }
};

// The foundation's byte buffer.
class TAutoBytes : public TAutoBuffer<char> {
  public:
    explicit TAutoBytes(int capacity, int growStep = 32)
        : TAutoBuffer<char>(0, capacity, growStep) {}
    char *Bytes() { return Data(); }
};

// A plain owned byte array that only grows; new bytes are 255.
template <class T> class TAutoArray;
template <> class TAutoArray<unsigned char> {
  public:
    TAutoArray() = default;
    explicit TAutoArray(size_t size) { Resize(size); }
    // A smaller size is ignored. Growing may move the bytes, which invalidates earlier pointers
    // from Data().
    void Resize(size_t size) {
        if (size > bytes_.size()) bytes_.resize(size, 255);
    }
    unsigned char *Data() { return bytes_.data(); }
    size_t Size() const { return bytes_.size(); }
    unsigned char &operator[](size_t i) { return bytes_[i]; }

  private:
    std::vector<unsigned char> bytes_;
};

// Sets a flag for the lifetime of the guard and puts the old value back after.
template <class T> class TAutoTempState;
template <> class TAutoTempState<bool> {
  public:
    // The variable is held by reference and must outlive the guard. Nested guards on one variable
    // unwind correctly because scopes end in reverse order.
    TAutoTempState(bool &variable, bool temporary) : var_(variable), saved_(variable) {
        var_ = temporary;
    }
    ~TAutoTempState() { var_ = saved_; }
    TAutoTempState(const TAutoTempState &) = delete;
    TAutoTempState &operator=(const TAutoTempState &) = delete;

  private:
    bool &var_;
    bool saved_;
};
