// A fixed array of zero bytes on the heap, taken from the system as zeroed
// pages (calloc): the pages nobody touches are never filled or mapped in.
// For types whose zero bytes are their zero value (integers, pointers).
// `Align`: where the first element starts (a power of two), such as a cache line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>

namespace pc {

template <typename T, std::size_t Align = alignof(T)>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(Align >= alignof(T) && (Align & (Align - 1)) == 0);

public:
    explicit ZeroedArray(std::size_t count) : size_(count) {
        if (count > (std::numeric_limits<std::size_t>::max() - Align) / sizeof(T)) throw std::bad_alloc();
        // calloc's blocks start at least as the widest type must; a wider
        // start is found inside a larger block.
        const std::size_t extra = Align > alignof(std::max_align_t) ? Align - 1 : 0;
        const std::size_t bytes = count * sizeof(T) + extra;
        raw_ = std::calloc(bytes, 1);
        if (!raw_ && bytes) throw std::bad_alloc();
        data_ = reinterpret_cast<T*>((reinterpret_cast<std::uintptr_t>(raw_) + extra) & ~std::uintptr_t(Align - 1));
    }
    ~ZeroedArray() { std::free(raw_); }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;

    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    void* raw_ = nullptr;
    T* data_ = nullptr;
    std::size_t size_;
};

}  // namespace pc
