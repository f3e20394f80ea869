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
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");

  public:
    explicit TDynaDataArrayBase(T defaultValue = T(), int growStep = 32)
        : default_(defaultValue), growStep_(growStep <= 0 ? 1 : growStep) {}
    TDynaDataArrayBase(const TDynaDataArrayBase &) = delete;
    TDynaDataArrayBase &operator=(const TDynaDataArrayBase &) = delete;
    virtual ~TDynaDataArrayBase() { data_.reset(); }

    virtual void Clear() {
        data_.reset();
        count_ = capacity_ = 0;
        growStep_ = 32;
    }
    virtual void Grow(int steps, bool keep) {
        int add = std::max(steps, 1) * growStep_;
        std::unique_ptr<T[]> fresh(new T[size_t(capacity_) + size_t(add)]());
        if (keep && count_) std::copy_n(data_.get(), count_, fresh.get());
        if (!keep) count_ = 0;
        data_ = std::move(fresh);
        capacity_ += add;
    }
    virtual void Fill(T value) { std::fill_n(data_.get(), capacity_, value); }
    [[noreturn]] virtual void Error() {
        MyInternalFailure("TDynaDataArrayBase: count exceeds capacity");
    }
    virtual int Reset(bool free) {
        if (free)
            Clear();
        else
            count_ = 0;
        return capacity_;
    }
    virtual T *At(int index) {
        if (index < 0 || index >= count_) {
            scratch_ = default_;
            return &scratch_;
        }
        return &data_[index];
    }
    virtual bool Set(int index, T value) {
        if (index < 0 || index >= count_) return false;
        data_[index] = value;
        return true;
    }
    virtual void Reserve(int extra, bool keep = true) {
        if (extra < 1) return;
        Grow((extra + growStep_ - 1) / growStep_, keep);
    }
    virtual int ShrinkToFit() {
        int freed = capacity_ - count_;
        if (!freed) return 0;
        std::unique_ptr<T[]> fresh(count_ ? new T[size_t(count_)] : nullptr);
        if (count_) std::copy_n(data_.get(), count_, fresh.get());
        data_ = std::move(fresh);
        capacity_ = count_;
        return freed;
    }
    virtual void Assign(const TDynaDataArrayBase &other) {
        if (&other == this) return;
        std::unique_ptr<T[]> fresh(other.count_ ? new T[size_t(other.count_)] : nullptr);
        if (other.count_) std::copy_n(other.data_.get(), other.count_, fresh.get());
        data_ = std::move(fresh);
        count_ = capacity_ = other.count_;
    }
    virtual int Insert(int index, T value) {
        if (count_ > capacity_) Error();
        if (count_ == capacity_) Grow(1, true);
        index = std::clamp(index, 0, count_);
        std::copy_backward(data_.get() + index, data_.get() + count_, data_.get() + count_ + 1);
        data_[index] = value;
        ++count_;
        return index;
    }
    int Append(T value) { return Insert(count_, value); }
    virtual bool Remove(int index) {
        if (index < 0 || index >= count_) return false;
        std::copy(data_.get() + index + 1, data_.get() + count_, data_.get() + index);
        --count_;
        data_[count_] = T();
        return true;
    }
    virtual int Find(T value) const {
        for (int i = 0; i < count_; ++i)
            if (memcmp(&data_[i], &value, sizeof(T)) == 0) return i;
        return -1;
    }
    virtual void Swap(int a, int b) {
        if (a < 0 || b < 0 || a >= count_ || b >= count_) return;
        std::swap(data_[a], data_[b]);
    }
    virtual void Move(int from, int to) {
        if (from < 0 || from >= count_) return;
        to = std::clamp(to, 0, count_ - 1);
        if (from == to) return;
        T v = data_[from];
        if (from < to)
            std::copy(data_.get() + from + 1, data_.get() + to + 1, data_.get() + from);
        else
            std::copy_backward(data_.get() + to, data_.get() + from, data_.get() + from + 1);
        data_[to] = v;
    }

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    int GrowStep() const { return growStep_; }
    T DefaultValue() const { return default_; }
    T Get(int index) const { return (index < 0 || index >= count_) ? default_ : data_[index]; }
    T *Data() { return data_.get(); }
    const T *Data() const { return data_.get(); }

  protected:
    std::unique_ptr<T[]> data_;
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
    ~TObjList() override { Clear(); }

    void Clear() override {
        DropAll();
        Base::Clear();
    }
    int Reset(bool free) override {
        DropAll();
        return Base::Reset(free);
    }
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
        Base::Remove(index);
        if (deleteObject) delete p;
        return true;
    }
    T *operator[](int index) const { return this->Get(index); }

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
