/*
 * Puts a header page in front of each block so that its address alone is enough to free it.
 * PageBlockAlloc writes the mark and the mapping size there, PageBlockCapacity reads them back,
 * and PageBlockFree relies on that check before it unmaps. Callers get the address one page into
 * the mapping, which keeps it page-aligned.
 */
#include "platform/PageBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "platform/PageMemory.h"

namespace velmar {
namespace {

// The page in front of the block holds its mapping size and a mark.
struct BlockHeader {
    std::uint64_t mark;
    std::size_t mappedBytes;
};
constexpr std::uint64_t kBlockMark = 0x6B636F6C42656750ull;

}  // namespace

void* PageBlockAlloc(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    const std::size_t page = PageSize();
    // Leaves space for the header page and for rounding up, so the sum below cannot wrap.
    if (bytes > SIZE_MAX - 2 * page)
        return nullptr;
    // With 4096-byte pages, 5000 bytes round up to 8192 and the header makes it 12288. Capacity
    // then reports 8192, not the 5000 asked for.
    const std::size_t mapped = page + (bytes + page - 1) / page * page;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const BlockHeader header{kBlockMark, mapped};
    std::memcpy(p, &header, sizeof header);
    return static_cast<std::uint8_t*>(p) + page;
}

std::size_t PageBlockCapacity(const void* block)
{
    const std::size_t page = PageSize();
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    // Tested before the header is touched: blocks start on a page boundary, and an address below
    // one page would wrap in the subtraction.
    if (block == nullptr || address % page != 0 || address < page)
        return 0;
    BlockHeader header{};
    std::memcpy(&header, static_cast<const std::uint8_t*>(block) - page, sizeof header);
    if (header.mark != kBlockMark || header.mappedBytes <= page)
        return 0;
    return header.mappedBytes - page;
}

bool PageBlockFree(void* block)
{
    const std::size_t capacity = PageBlockCapacity(block);
    if (capacity == 0)
        return false;
    // Unmapping starts at the header page and covers it too, so the size is capacity plus one
    // page.
    return ::munmap(static_cast<std::uint8_t*>(block) - PageSize(), capacity + PageSize()) == 0;
}

}  // namespace velmar
