#include "sources/CueTrackEnds.h"

#include <algorithm>

#include "platform/PathParts.h"

namespace velmar {
namespace {

// Track from start up to (not including) the frame next.
void EndBefore(TrackInfo& track, std::uint32_t next)
{
    if (next > track.startFrame) {
        track.endFrame = next - 1;
        track.length = next - track.startFrame;
    } else {
        track.endFrame = track.startFrame;
        track.length = 0;
    }
}

}  // namespace

void FinishCueTracks(std::span<TrackInfo> tracks, std::span<const bool> defined, std::int32_t count)
{
    const std::size_t n =
        std::min({static_cast<std::size_t>(std::max(count, 0)), tracks.size(), defined.size()});
    for (std::size_t i = 0; i < n; ++i) {
        if (!defined[i])
            continue;
        TrackInfo& track = tracks[i];
        if (i + 1 < n && defined[i + 1] && EqualsNoCase(tracks[i + 1].path, track.path)) {
            EndBefore(track, tracks[i + 1].startFrame);
        } else {
            // The length still holds the file's length, recorded at the TRACK line.
            EndBefore(track, track.length);
        }
    }
}

}  // namespace velmar
