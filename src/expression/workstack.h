#pragma once
// The arrays that compiling and evaluating push to for every token and node: a vector of
// trivially copyable entries whose push stays inline (only growing is a call) and whose
// size is a count, not a difference of pointers. Its storage grows by doubling, as a
// vector's does, and what it has not used yet is left untouched.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace numora {

template <class T> class WorkStack {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    T& back() { return data_.get()[size_ - 1]; }
    T& operator[](std::size_t i) { return data_.get()[i]; }
    const T& operator[](std::size_t i) const { return data_.get()[i]; }
    const T& at(std::size_t i) const
    {
        if (i >= size_)
            throw std::out_of_range("WorkStack::at");
        return data_.get()[i];
    }
    const T* data() const { return data_.get(); }
    void push_back(const T& value)
    {
        if (size_ == capacity_) [[unlikely]]
            grow(std::max<std::size_t>(16, capacity_ * 2));
        data_.get()[size_++] = value;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    // Room for n entries at once, so that a long text's stack is not copied as it grows.
    void reserve(std::size_t n)
    {
        if (n > capacity_)
            grow(n);
    }
    // Whether its storage is larger than this many bytes.
    bool holdsMoreThan(std::size_t bytes) const { return capacity_ * sizeof(T) > bytes; }
    // Gives the storage back when it is larger than this many bytes; true when it did.
    bool releaseIfMoreThan(std::size_t bytes)
    {
        if (!holdsMoreThan(bytes))
            return false;
        data_.reset();
        size_ = capacity_ = 0;
        return true;
    }

private:
    // Raw storage: the entries are created as they are written (trivially copyable types
    // need no constructor call), and pages not written yet stay untouched.
    struct Free {
        void operator()(T* p) const { ::operator delete(p); }
    };
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    [[gnu::noinline]] void grow(std::size_t capacity)
    {
        if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc(); // as a vector would: more than memory can hold
        std::unique_ptr<T, Free> bigger(static_cast<T*>(::operator new(capacity * sizeof(T))));
        if (size_ != 0)
            std::memcpy(static_cast<void*>(bigger.get()), data_.get(), size_ * sizeof(T));
        data_ = std::move(bigger);
        capacity_ = capacity;
    }

    std::unique_ptr<T, Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace numora
