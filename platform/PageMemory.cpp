/*
 * Thin layer over anonymous private mmap, with the page size asked once and kept.
 */
#include "platform/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace velmar {

std::size_t PageSize()
{
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

void* PageAlloc(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FAILED is not a null pointer, so it is translated for callers that test against nullptr.
    return p == MAP_FAILED ? nullptr : p;
}

void PageFree(void* block, std::size_t bytes)
{
    if (block != nullptr && bytes != 0)
        ::munmap(block, bytes);
}

}  // namespace velmar
