/*
 * Moves chunk pages between the free pool, the channel rings and the system's page memory.
 * NewChunk takes a page out and Release returns it to the pool, while Drop hands a slot's pages
 * straight back to the system. Pages to be freed are collected under the lock and freed after it,
 * which keeps the lock short for the buffer switch's try-lock.
 */
#include "output/CChunkQueues.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/PageMemory.h"

namespace velmar {
namespace {

void FreePages(const std::vector<std::uint8_t*>& pages)
{
    for (std::uint8_t* page : pages)
        PageFree(page, CChunkQueues::kChunkBytes);
}

// Under the lock: the pool's pages beyond keep.
std::vector<std::uint8_t*> TakeExcess(CChunkPool& pool, std::size_t keep)
{
    std::vector<std::uint8_t*> excess;
    while (pool.Size() > keep)
        excess.push_back(pool.Take());
    return excess;
}

}  // namespace

CChunkQueues::CChunkQueues() = default;

CChunkQueues::~CChunkQueues()
{
    ClearSlot(0);
    ClearSlot(1);
    DrainPool();
}

// With 40 pages pooled, one is taken, 7 are freed and 32 stay. The caller sets bytes, left at 0
// here; a chunk without data reads as an end mark, so data must be checked before queueing.
RenderChunk CChunkQueues::NewChunk(std::uint8_t silence)
{
    RenderChunk chunk;
    std::vector<std::uint8_t*> excess;
    {
        std::lock_guard guard(lock_);
        chunk.data = pool_.Take();
        excess = TakeExcess(pool_, kPoolKeep);
    }
    FreePages(excess);
    if (chunk.data) {
        std::memset(chunk.data, silence, kChunkBytes);
    } else {
        chunk.data = static_cast<std::uint8_t*>(PageAlloc(kChunkBytes));
        // Fresh pages are relied on to be zero already, so silence 0 needs no fill.
        if (chunk.data && silence != 0)
            std::memset(chunk.data, silence, kChunkBytes);
    }
    return chunk;
}

void CChunkQueues::Release(std::span<RenderChunk> chunks)
{
    std::vector<std::uint8_t*> lost;
    {
        std::lock_guard guard(lock_);
        for (RenderChunk& chunk : chunks) {
            // Give accepts null, so silence chunks and end marks pass through here.
            if (!pool_.Give(chunk.data))
                lost.push_back(chunk.data);
            chunk = {};
        }
    }
    FreePages(lost);
}

void CChunkQueues::ClearSlot(int slot)
{
    Drop(slot, true);
}

void CChunkQueues::ForgetBegun(int slot)
{
    Drop(slot, false);
}

void CChunkQueues::Drop(int slot, bool queued)
{
    std::vector<std::uint8_t*> freed;
    {
        std::lock_guard guard(lock_);
        for (CChunkRing& q : rings_[slot & 1]) {
            if (q.hasBegun && q.begun.data)
                freed.push_back(q.begun.data);
            q.begun = {};
            q.hasBegun = false;
            q.readPos = 0;
            while (queued && !q.Empty()) {
                if (std::uint8_t* data = q.PopFront().data)
                    freed.push_back(data);
            }
        }
    }
    FreePages(freed);
}

void CChunkQueues::DrainPool()
{
    std::vector<std::uint8_t*> freed;
    {
        std::lock_guard guard(lock_);
        freed = TakeExcess(pool_, 0);
    }
    FreePages(freed);
}

std::size_t CChunkQueues::Queued(int slot, int channel)
{
    std::lock_guard guard(lock_);
    return rings_[slot & 1][channel].Size();
}

// At the default limit of 300 a channel may hold at most 292 chunks; one fuller channel keeps the
// feeder waiting.
bool CChunkQueues::RoomLocked(int outputs)
{
    if (roomWanted < 0)
        return false;
    for (int c = 0; c < outputs; ++c) {
        if (rings_[roomWanted][c].Size() + kRefillChunks > queueLimit.load())
            return false;
    }
    roomWanted = -1;
    return true;
}

// A begun chunk of 40960 bytes read to 40000 leaves 960; with need 50000, two full chunks bring it
// to 82880. ended stays false when need is met before the mark is seen.
std::size_t CChunkQueues::QueuedBytesLocked(int slot, int channel, std::size_t need,
                                            bool& ended) const
{
    const CChunkRing& q = rings_[slot][channel];
    std::size_t bytes = q.hasBegun ? q.begun.bytes - std::min(q.readPos, q.begun.bytes) : 0;
    ended = false;
    for (std::size_t i = 0; i < q.Size() && bytes < need; ++i) {
        const RenderChunk& chunk = q.At(i);
        if (chunk.IsEnd()) {
            ended = true;
            break;
        }
        bytes += chunk.bytes;
    }
    return bytes;
}

}  // namespace velmar
