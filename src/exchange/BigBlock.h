#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace velmora {

// Memory for a block of at least *size bytes (*size is set to what it holds), in
// huge pages where the system gives them (only large blocks ask). Released with
// std::free; throws std::bad_alloc.
void* allocateBigBlock(size_t* size);

// A growing array of plain values in one block of memory. A year group's
// cells fill tens of megabytes, and on a virtual machine touching them a small
// page at a time costs more than writing them: large blocks ask for huge pages.
template <typename T>
class BigBlock {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    BigBlock() = default;
    BigBlock(const BigBlock&) = delete;
    BigBlock& operator=(const BigBlock&) = delete;
    BigBlock(BigBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    BigBlock& operator=(BigBlock&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ~BigBlock() { std::free(data_); }

    void reserve(qsizetype capacity) {
        if (capacity <= capacity_) return;
        size_t bytes = size_t(capacity) * sizeof(T);
        auto* data = static_cast<T*>(allocateBigBlock(&bytes));
        capacity = qsizetype(bytes / sizeof(T));
        if (size_ > 0) std::memcpy(data, data_, size_t(size_) * sizeof(T));
        std::free(data_);
        data_ = data;
        capacity_ = capacity;
    }
    // Room for count more values at the end, not yet set.
    T* extend(qsizetype count) {
        if (count > capacity_ - size_) reserve(std::max({2 * capacity_, size_ + count, qsizetype(64)}));
        T* at = data_ + size_;
        size_ += count;
        return at;
    }
    void append(const T* values, qsizetype count) {
        if (count > 0) std::memcpy(extend(count), values, size_t(count) * sizeof(T));
    }
    void clear() { size_ = 0; }

    T* data() { return data_; }
    const T* data() const { return data_; }
    qsizetype size() const { return size_; }
    T& operator[](qsizetype i) { return data_[i]; }
    const T& operator[](qsizetype i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

}  // namespace velmora
