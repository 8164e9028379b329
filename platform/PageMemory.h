#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmar {

// Page allocations for audio data: page-aligned, zero-filled, given back to
// the system at once on release. nullptr when the system refuses.
void* PageAlloc(std::size_t bytes);
// Releases a PageAlloc block; bytes is the size it was allocated with. nullptr is ignored.
void PageFree(void* block, std::size_t bytes);
std::size_t PageSize();

// Owns one page allocation.
class CPageBuffer {
public:
    CPageBuffer() = default;
    explicit CPageBuffer(std::size_t bytes) : data_(static_cast<std::uint8_t*>(PageAlloc(bytes)))
    {
        size_ = data_ ? bytes : 0;
    }
    ~CPageBuffer() { PageFree(data_, size_); }
    CPageBuffer(CPageBuffer&& other) noexcept : data_(other.data_), size_(other.size_)
    {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    CPageBuffer& operator=(CPageBuffer&& other) noexcept
    {
        if (this != &other) {
            PageFree(data_, size_);
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }

    bool Valid() const { return data_ != nullptr; }
    std::uint8_t* Data() { return data_; }
    std::size_t Size() const { return size_; }
    std::span<std::uint8_t> Bytes() { return {data_, size_}; }
    // Gives up ownership; the caller frees it with PageFree(ptr, size).
    std::uint8_t* Release()
    {
        std::uint8_t* p = data_;
        data_ = nullptr;
        size_ = 0;
        return p;
    }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace velmar
