/*
 * Keeps free pages as a stack, so Take answers the page given back last; a null page counts as
 * given.
 */
#include "output/CChunkPool.h"

namespace velmar {

bool CChunkPool::Give(std::uint8_t* page)
{
    if (page == nullptr)
        return true;
    if (count_ == pages_.size())
        return false;
    pages_[count_++] = page;
    return true;
}

std::uint8_t* CChunkPool::Take()
{
    return count_ == 0 ? nullptr : pages_[--count_];
}

}  // namespace velmar
