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
// track holds its start frame (its INDEX 01) and, as its length, the length
// of its file. A track ends where the next track of the same file starts at
// its INDEX 01, so the next track's pre-gap is heard at the end of this one
// and the tracks in order play every frame of the image once from the first
// INDEX 01; the last track of a file runs to the file's end. Tracks no
// TRACK line defined are left as they are. A track whose end would lie
// before its start gets length 0 and ends at its start. Pure.
void FinishCueTracks(std::span<TrackInfo> tracks, std::span<const bool> defined,
                     std::int32_t count);

}  // namespace velmar
