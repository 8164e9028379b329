#pragma once

// Pure: no threads, no locks, no allocation. What one buffer switch does with
// the chunk rings: fills the device's buffer half of every channel from the
// current slot, continues into the other slot where the current one ends and
// joins, and gives every chunk it has finished back to the pool. The caller
// holds the renderer's locks and acts on the result (slot ends, counters).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/AsioTypes.h"
#include "output/CChunkPool.h"
#include "output/CChunkRing.h"
#include "output/DeviceWordKernels.h"

namespace velmar {

// One device channel's buffer half; buffer null: the channel is left alone.
struct CopyChannel {
    std::uint8_t* buffer = nullptr;
    ASIOSampleType type = ASIOSTInt32LSB;
};

// DSD over PCM idle words between data, carried from one switch to the next.
struct DopTailState {
    bool run = false;         // this start has sent DSD over PCM words
    bool nextSecond = false;  // the marker after the last buffer is the second one
};

struct CopyRequest {
    std::span<const CopyChannel> channels;  // the device's output channels, in order
    std::size_t frames = 0;                 // of a buffer half
    int current = 0;                        // the slot playing
    bool currentEnding = false;             // its end is being counted down: silence only
    bool joinable = false;                  // the other slot continues it without a gap
    WordMode currentMode = WordMode::Pcm;
    WordMode otherMode = WordMode::Pcm;
};

struct CopyResult {
    bool slotEnded = false;    // the current slot's end mark was reached
    bool joined = false;       // and the other slot continued it
    bool joinedEnded = false;  // the other slot's end came in the same half
    // Samples of the last channel, since the join when joined.
    std::uint64_t samples = 0;
    std::array<std::size_t, kRenderMaxChannels> filled{};  // data bytes per channel
};

// Channels of these types carry the data; others are filled with zeros.
constexpr bool CarriesData(ASIOSampleType type)
{
    return type == ASIOSTInt32LSB || type == ASIOSTDSDInt8MSB1;
}

// A channel whose ring ran dry holds back the others for this half, so the
// channels stay aligned. Chunks after an end mark belong to no track: they go
// back to the pool. Pages the pool has no room for stay lost to it (the pool
// is sized so that this never happens).
CopyResult CopyBufferHalf(const CopyRequest& request, SlotRings& rings, CChunkPool& pool,
                          DopTailState& dop);

}  // namespace velmar
