#pragma once

#include <cstdint>

#include "core/DsdBytes.h"
#include "core/SampleFormat.h"

namespace velmar {

inline constexpr double kDefaultLeadInSeconds = 0.1;

// The silence that precedes the first block after a play request, in the
// block's own format: container bytes x channels x whole frames of the
// lead-in time.
constexpr std::uint64_t LeadInBytes(std::uint32_t formatCode, std::uint32_t channels,
                                    std::uint32_t rate, double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    const double frames = seconds * static_cast<double>(rate);
    if (frames >= 1.0e15)  // a device entry with a silly lead-in
        return 0;
    return static_cast<std::uint64_t>(FormatContainerBytes(formatCode)) * channels *
           static_cast<std::uint64_t>(frames);
}

// DSD silence is the idle pattern 0x96, PCM silence is zero.
constexpr std::uint8_t SilenceByte(std::uint32_t formatCode)
{
    return FormatIsDsd(formatCode) ? kDsdIdleByte : 0x00;
}

static_assert(LeadInBytes(0x22010101u, 2, 44100, 0.1) == 4u * 4410u);
static_assert(LeadInBytes(0x44020202u, 2, 88200, 0.1) == 8u * 8820u);

}  // namespace velmar
