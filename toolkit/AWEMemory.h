#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmar {

// What the Expand to RAM store asks for, and what the machine must have free.
inline constexpr std::uint64_t kAWERequestBytes = std::uint64_t{4} << 30;
inline constexpr std::uint64_t kAWEMinAvailableBytes = std::uint64_t{5} << 30;

struct AWESetUpOptions {
    // Where the available memory is read; tests point it at a file of their own.
    std::string meminfoPath = "/proc/meminfo";
    std::uint64_t requestBytes = kAWERequestBytes;
};

// The page store of the Expand to RAM mode: an anonymous memory file outside
// the address space. Pages are committed as they are written and seen only
// through short-lived windows of the pages one transfer touches.
class AWEMemory {
public:
    AWEMemory();
    virtual ~AWEMemory();
    AWEMemory(const AWEMemory&) = delete;
    AWEMemory& operator=(const AWEMemory&) = delete;

    std::uint32_t PageSize() const { return pageSize_; }
    std::size_t PageCount() const { return pageCount_; }
    bool HoldsPages() const { return fd_ >= 0; }
    // Memory actually in use by the store (committed pages).
    std::uint64_t CommittedBytes() const;

    // Used by the accessors; offsets and lengths are whole pages inside the store.
    bool Commit(std::uint64_t offset, std::uint64_t bytes);
    void Discard(std::uint64_t offset, std::uint64_t bytes);
    void* MapWindow(std::uint64_t offset, std::uint64_t bytes, bool writable);
    void UnmapWindow(void* window, std::uint64_t bytes);

private:
    friend bool SetUp(AWEMemory& memory, const AWESetUpOptions& options);

    std::uint32_t pageSize_;
    std::size_t pageCount_ = 0;
    int fd_ = -1;
};

// Acquires the store's pages: only on a 64-bit system with at least
// kAWEMinAvailableBytes available, and only once per memory object.
bool SetUp(AWEMemory& memory, const AWESetUpOptions& options = {});

}  // namespace velmar
