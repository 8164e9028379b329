/*
 * Queues chunks in a fixed circular array: with head_ 300 and 10 chunks held, Push writes at 310 %
 * 304 = 6.
 */
#include "output/CChunkRing.h"

namespace velmar {

bool CChunkRing::Push(RenderChunk chunk)
{
    if (size_ == kCapacity)
        return false;
    items_[(head_ + size_) % kCapacity] = chunk;
    ++size_;
    return true;
}

RenderChunk CChunkRing::PopFront()
{
    const RenderChunk chunk = items_[head_];
    head_ = (head_ + 1) % kCapacity;
    --size_;
    return chunk;
}

}  // namespace velmar
