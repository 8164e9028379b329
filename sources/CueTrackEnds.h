#pragma once

#include <cstdint>
#include <span>

#include "core/TrackInfo.h"

namespace velmar {

// The tracks a sheet has: the number of its last TRACK line, at most 100,
// and none when that number is below 1.
inline constexpr std::int32_t kCueMaxTracks = 100;

constexpr std::int32_t CueTrackCount(std::int32_t lastTrackNumber)
{
    if (lastTrackNumber < 1)
        return 0;
    return lastTrackNumber > kCueMaxTracks ? kCueMaxTracks : lastTrackNumber;
}

// Sets end frame and length of the first count tracks. On entry a defined
// track holds its start frame and, as its length, the length of its file.
// A track ends where the next track of the same file begins (its pre-gap,
// else its index 1); the last track of a file runs to the file's end.
// Tracks no TRACK line defined are left as they are. A track whose end
// would lie before its start gets length 0 and ends at its start.
void FinishCueTracks(std::span<TrackInfo> tracks, std::span<const std::uint32_t> preGaps,
                     std::span<const bool> defined, std::int32_t count);

}  // namespace velmar
