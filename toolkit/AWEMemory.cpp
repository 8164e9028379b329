/*
 * Keeps a large page store in an anonymous memory file that is reached only through mapped
 * windows. SetUp must succeed first: it checks the available memory, creates and sizes the file
 * and hands the descriptor to the object, which closes it when destroyed. A transfer then commits
 * its range if writing, maps it, copies and unmaps, and discarding gives memory back without
 * shrinking the file.
 */
#include "toolkit/AWEMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "platform/MemoryStatus.h"
#include "platform/PageMemory.h"

namespace velmar {

AWEMemory::AWEMemory() : pageSize_(static_cast<std::uint32_t>(velmar::PageSize())) {}

AWEMemory::~AWEMemory()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::uint64_t AWEMemory::CommittedBytes() const
{
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return 0;
    // st_blocks counts units of 512 bytes whatever the page size: one 4096-byte page shows as 8.
    return static_cast<std::uint64_t>(info.st_blocks) * 512u;
}

bool AWEMemory::Commit(std::uint64_t offset, std::uint64_t bytes)
{
    // Allocating up front turns a shortage into a failed call (and so a
    // fallback) instead of a fault while copying.
    return ::fallocate(fd_, 0, static_cast<off_t>(offset), static_cast<off_t>(bytes)) == 0;
}

void AWEMemory::Discard(std::uint64_t offset, std::uint64_t bytes)
{
    // Punching a hole must be combined with keeping the size. A zero length would be an error,
    // hence the check.
    if (fd_ >= 0 && bytes != 0)
        ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(bytes));
}

void* AWEMemory::MapWindow(std::uint64_t offset, std::uint64_t bytes, bool writable)
{
    const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    // The offset must be a multiple of the page size, or mmap fails.
    void* window = ::mmap(nullptr, bytes, protection, MAP_SHARED | MAP_POPULATE, fd_,
                          static_cast<off_t>(offset));
    return window == MAP_FAILED ? nullptr : window;
}

void AWEMemory::UnmapWindow(void* window, std::uint64_t bytes)
{
    ::munmap(window, bytes);
}

bool SetUp(AWEMemory& memory, const AWESetUpOptions& options)
{
    if constexpr (sizeof(void*) < 8)
        return false;
    const std::optional<std::uint64_t> available = ReadMemAvailableBytes(options.meminfoPath);
    if (!available || *available < kAWEMinAvailableBytes)
        return false;
    if (memory.HoldsPages() || memory.pageSize_ == 0)
        return false;
    // Rounds down: with 4096-byte pages, 10000 bytes give 2 pages.
    const std::uint64_t pages = options.requestBytes / memory.pageSize_;
    // Page indexes of the accessors are 32-bit.
    if (pages == 0 || pages > std::numeric_limits<std::uint32_t>::max())
        return false;
    const int fd = ::memfd_create("velmar-expand-to-ram", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    // Sparse: the size reserves nothing until pages are written.
    if (::ftruncate(fd, static_cast<off_t>(pages * memory.pageSize_)) != 0) {
        ::close(fd);
        return false;
    }
    // Set only after every step has succeeded, so a failed SetUp leaves the object empty and can
    // be tried again.
    memory.fd_ = fd;
    memory.pageCount_ = static_cast<std::size_t>(pages);
    return true;
}

}  // namespace velmar
