#pragma once

#include <cstdint>

#include "core/SampleFormat.h"

namespace velmar {

// One block of decoded audio on its way from a reader thread to the renderer.
// Inside the queue, data holds the allocator's handle of the queue's own copy.
struct DecodedBlock {
    void* data = nullptr;
    std::uint32_t bytes = 0;  // 0 marks the end of a slot's data
    std::uint32_t sampleFormat = kSampleFormatUnknown;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;  // Hz, as the source reports it
    std::int32_t slot = 0;   // player slot, 0 or 1
    // Silence before the music that a DAC locks on to; a device that renders
    // only the music goes without it.
    bool leadIn = false;
};

}  // namespace velmar
