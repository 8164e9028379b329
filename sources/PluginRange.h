#pragma once

// The sample words a plug-in source plays for a track's range of CD frames
// (1/75 s) and a seek offset. Pure arithmetic, no state.

#include <algorithm>
#include <cstdint>

namespace velmar {

struct PluginRange {
    std::uint64_t first = 0;  // first sample word played
    std::uint64_t last = 0;   // last sample word played, inclusive
};

// `start` and `end` are the track's first and last CD frame; `offset` is a
// seek into the track, taken in whole seconds and rounded down to `block`
// words. A track that starts inside a file (a cue sheet's) starts and ends
// exactly at its frames: one CD frame is a whole number of words at every
// rate that is a multiple of 75 Hz, so neighbouring tracks share no word.
constexpr PluginRange PluginRangeFor(std::uint32_t start, std::uint32_t end, std::uint32_t offset,
                                     std::uint64_t rate, std::uint64_t block, std::uint64_t total)
{
    constexpr std::uint64_t kFramesPerSecond = 75;
    block = std::max<std::uint64_t>(block, 1);
    const std::uint64_t lastWord = std::max<std::uint64_t>(total, 1) - 1;
    // The word after the track's last frame, less one.
    const std::uint64_t endWords = (std::uint64_t{end} + 1) * rate / kFramesPerSecond;
    const std::uint64_t last = std::min(endWords > 0 ? endWords - 1 : 0, lastWord);
    // A seek past the end starts at the block of the end's whole second.
    const std::uint64_t startWords = std::uint64_t{start} * rate / kFramesPerSecond;
    const std::uint64_t stop = std::min(
        std::max(std::uint64_t{end} / kFramesPerSecond * rate / block * block, startWords), last);
    const std::uint64_t seek = std::uint64_t{offset} / kFramesPerSecond * rate;
    // A whole file seeks in whole seconds on a block; a track inside a file
    // starts at its exact word and seeks in whole blocks from there.
    const std::uint64_t first =
        start == 0 ? seek / block * block : startWords + seek / block * block;
    return {std::min(first, stop), last};
}

}  // namespace velmar
