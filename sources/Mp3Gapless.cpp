/*
 * Measures silence at either end of interleaved PCM, in sample frames; one loud channel makes the
 * whole frame loud.
 */
#include "sources/Mp3Gapless.h"

#include <cstdlib>

namespace velmar {
namespace {

bool Loud(std::span<const std::int16_t> frame, std::int16_t level)
{
    for (const std::int16_t s : frame) {
        if (std::abs(static_cast<int>(s)) > level)
            return true;
    }
    return false;
}

}  // namespace

std::uint64_t LeadingSilence(std::span<const std::int16_t> samples, std::uint16_t channels,
                             std::int16_t level)
{
    if (channels == 0)
        return 0;
    const std::size_t frames = samples.size() / channels;
    // An incomplete last frame is ignored. With stereo samples 0,0,0,5,0,0 and level 0, frame 1 is
    // loud, so this returns 1.
    for (std::size_t i = 0; i < frames; ++i) {
        if (Loud(samples.subspan(i * channels, channels), level))
            return i;
    }
    return frames;
}

std::uint64_t TrailingSilence(std::span<const std::int16_t> samples, std::uint16_t channels,
                              std::int16_t level)
{
    if (channels == 0)
        return 0;
    const std::size_t frames = samples.size() / channels;
    // i stays one above the index, because an unsigned counter cannot pass below zero.
    for (std::size_t i = frames; i > 0; --i) {
        if (Loud(samples.subspan((i - 1) * channels, channels), level))
            return frames - i;
    }
    return frames;
}

}  // namespace velmar
