/*
 * Checks page-aligned blocks that are freed by address alone, without the caller passing a size.
 * The first test takes sizes around the page boundary through allocation, filling and release; the
 * second offers pointers that must be refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/PageBlock.h"
#include "platform/PageMemory.h"

namespace velmar {
namespace {

TEST(PageBlock, AlignedZeroedAndGivenBackByAddress)
{
    for (std::size_t bytes : {std::size_t{1}, PageSize() - 1, PageSize(), PageSize() + 1,
                              std::size_t{176400}, std::size_t{8} << 20}) {
        auto* p = static_cast<std::uint8_t*>(PageBlockAlloc(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % PageSize(), 0u);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[bytes - 1], 0);
        const std::size_t capacity = PageBlockCapacity(p);
        EXPECT_GE(capacity, bytes);
        // Capacity is the size rounded up to whole pages: with 4096-byte pages, 4097 bytes give
        // 8192.
        EXPECT_LT(capacity, bytes + PageSize());
        EXPECT_EQ(capacity % PageSize(), 0u);
        // Filling the whole capacity must not destroy what PageBlockFree needs to recognise the
        // block.
        std::memset(p, 0xAB, capacity);
        EXPECT_TRUE(PageBlockFree(p)) << bytes;
    }
}

TEST(PageBlock, RefusesWhatItDidNotHandOut)
{
    EXPECT_EQ(PageBlockAlloc(0), nullptr);
    EXPECT_FALSE(PageBlockFree(nullptr));
    // A page allocation of another kind carries no block header.
    CPageBuffer other(2 * PageSize());
    ASSERT_TRUE(other.Valid());
    // This address is page-aligned and the memory just below it is mapped too, so alignment alone
    // cannot be the reason for the refusal.
    EXPECT_FALSE(PageBlockFree(other.Data() + PageSize()));
    EXPECT_EQ(PageBlockCapacity(other.Data() + PageSize()), 0u);
    EXPECT_EQ(PageBlockCapacity(nullptr), 0u);
    auto* p = static_cast<std::uint8_t*>(PageBlockAlloc(100));
    ASSERT_NE(p, nullptr);
    // A refused call must leave the block intact, since the next line still frees it.
    EXPECT_FALSE(PageBlockFree(p + 1)) << "not the block's start";
    EXPECT_TRUE(PageBlockFree(p));
}

}  // namespace
}  // namespace velmar
