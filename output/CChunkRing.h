#pragma once

// Pure: no threads, no locks, no allocation after construction. The chunks of
// one output channel of one player slot, in the order the device plays them,
// and the chunk being read. Owners lock it (the renderer's queue lock).

#include <array>
#include <cstddef>
#include <cstdint>

#include "output/CAsioOutputDevice.h"

namespace velmar {

// Device words of one channel. data null with bytes: silence; null without
// bytes: the end mark of the slot's track.
struct RenderChunk {
    std::uint8_t* data = nullptr;
    std::uint32_t bytes = 0;

    constexpr bool IsEnd() const { return data == nullptr && bytes == 0; }
};

class CChunkRing {
public:
    // The feeder queues at most its limit (kMaxQueuedChunks) and an end mark
    // beyond it; the rest is margin.
    static constexpr std::size_t kCapacity = 304;

    // False when full; the chunk is then not taken.
    bool Push(RenderChunk chunk);
    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }
    // i < Size(): 0 is the next chunk to begin.
    const RenderChunk& At(std::size_t i) const { return items_[(head_ + i) % kCapacity]; }
    // Not empty: takes the next chunk off.
    RenderChunk PopFront();

    // The chunk being read and how far.
    bool hasBegun = false;
    RenderChunk begun;
    std::uint32_t readPos = 0;

private:
    std::array<RenderChunk, kCapacity> items_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

inline constexpr int kRenderMaxChannels = CAsioOutputDevice::kMaxChannels;
// Per slot (0, 1) and output channel.
using SlotRings = std::array<std::array<CChunkRing, kRenderMaxChannels>, 2>;

}  // namespace velmar
