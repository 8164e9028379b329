#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "output/CChunkPool.h"
#include "output/CChunkRing.h"

namespace velmar {

// The chunk rings of both slots and the pool of free pages, shared by the
// feeder (fills), the buffer switch (empties) and the player's thread (clears).
// Everything but the limits is under Lock(); the renderer's own lock, where
// both are held, is taken first. The buffer switch takes this lock only by
// try-lock (see CWaveDataPlay::BufferSwitch).
class CChunkQueues {
public:
    static constexpr std::uint32_t kChunkBytes = 40960;
    static constexpr std::size_t kMaxQueuedChunks = 300;
    // A feeder that waits for room is woken once this many chunks are free,
    // not for every chunk the device takes.
    static constexpr std::size_t kRefillChunks = 8;
    // Free pages kept beyond what the feeder takes back soon.
    static constexpr std::size_t kPoolKeep = 32;

    CChunkQueues();
    ~CChunkQueues();
    CChunkQueues(const CChunkQueues&) = delete;
    CChunkQueues& operator=(const CChunkQueues&) = delete;

    std::mutex& Lock() { return lock_; }
    // Under Lock().
    SlotRings& Rings() { return rings_; }
    CChunkPool& Pool() { return pool_; }

    // Feeder thread: a chunk's page filled with the silence byte, from the
    // pool or fresh page memory (data null when none could be had). Takes Lock().
    RenderChunk NewChunk(std::uint8_t silence);
    // Takes Lock(): the pages back to the pool.
    void Release(std::span<RenderChunk> chunks);
    // Takes Lock(): drops what the slot holds, its begun chunks too.
    void ClearSlot(int slot);
    // Takes Lock(): only the begun chunks of the slot (a new track in it).
    void ForgetBegun(int slot);
    // Takes Lock(): frees the pool's pages.
    void DrainPool();
    // Takes Lock(): chunks queued for the slot on one channel.
    std::size_t Queued(int slot, int channel);

    // Under Lock(): the feeder waits for room in this slot (-1: it does not).
    int roomWanted = -1;
    // Under Lock(): whether the feeder waits for room that is there now; the
    // wait is then over.
    bool RoomLocked(int outputs);
    // Under Lock(): the bytes of the slot's channel before its end mark,
    // counted up to need; ended tells whether the mark was reached.
    std::size_t QueuedBytesLocked(int slot, int channel, std::size_t need, bool& ended) const;

    // Chunks a start waits for, and the chunks per channel and slot the feeder
    // queues before it waits for room (set by a start).
    std::atomic<std::size_t> startChunks{1};
    std::atomic<std::size_t> queueLimit{kMaxQueuedChunks};

private:
    // Takes Lock(): frees the begun chunks of the slot, and its queued ones too.
    void Drop(int slot, bool queued);

    // Every page out of the pool sits in a ring, is begun or is being filled.
    static constexpr std::size_t kPoolCapacity =
        2 * kRenderMaxChannels * (CChunkRing::kCapacity + 1) + kRenderMaxChannels + kPoolKeep;
    std::mutex lock_;
    SlotRings rings_{};
    CChunkPool pool_{kPoolCapacity};
};

}  // namespace velmar
