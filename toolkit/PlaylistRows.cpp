/*
 * Turns a track's length in CD frames, its artist and its title into the texts of a list row,
 * cutting artist and title to at most kMaxRowText UTF-16 units.
 */
#include "toolkit/PlaylistRows.h"

#include "platform/TextFormat.h"

namespace velmar {

std::u16string DurationText(std::uint32_t lengthFrames)
{
    const std::uint32_t s = lengthFrames / kCdFramesPerSecond;
    const std::uint32_t h = lengthFrames / kCdFramesPerHour;
    // A length of 3725 seconds becomes 1:02:05.
    if (h != 0)
        return FormatText(u"%d:%02d:%02d", {h, s % 3600 / 60, s % 60});
    return FormatText(u"%d:%02d", {s % 3600 / 60, s % 60});
}

std::u16string RowArtistText(const TrackInfo& track)
{
    return track.artist.substr(0, kMaxRowText);
}

std::u16string RowTitleText(const TrackInfo& track)
{
    return (track.title.empty() ? track.fileName : track.title).substr(0, kMaxRowText);
}

}  // namespace velmar
