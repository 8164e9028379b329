#include "serve/SongFields.h"

#include <cmath>

#include "frontend/TrackFormatText.h"
#include "platform/TextConvert.h"
#include "serve/ReplyText.h"

namespace velmar::serve {

std::string AudioFormatText(const TrackInfo& track)
{
    const std::uint32_t channels = track.format.nChannels;
    const std::uint32_t rate = DisplayRate(track);
    if (channels == 0 || rate == 0)
        return {};
    if (track.dsd) {
        if (rate % 44100 == 0)
            return "dsd" + std::to_string(rate / 44100) + ":" + std::to_string(channels);
        return std::to_string(rate / 8) + ":dsd:" + std::to_string(channels);
    }
    return std::to_string(rate) + ":" + std::to_string(track.format.wBitsPerSample) + ":" +
           std::to_string(channels);
}

double TrackDurationSeconds(const TrackInfo& track)
{
    std::uint32_t frames = track.length;
    if (track.endFrame >= track.startFrame && track.endFrame != 0)
        frames = track.endFrame - track.startFrame + 1;
    return static_cast<double>(frames) / kCdFramesPerSecond;
}

void AppendSong(std::string& out, const TrackInfo& track, const std::string& uri, std::int64_t pos,
                std::int64_t id)
{
    AppendField(out, "file", uri);
    if (!track.artist.empty())
        AppendField(out, "Artist", Utf16ToUtf8(track.artist));
    if (!track.album.empty())
        AppendField(out, "Album", Utf16ToUtf8(track.album));
    if (!track.title.empty())
        AppendField(out, "Title", Utf16ToUtf8(track.title));
    if (track.trackNumber > 0)
        AppendField(out, "Track", track.trackNumber);
    const double seconds = TrackDurationSeconds(track);
    AppendField(out, "Time", static_cast<std::int64_t>(std::floor(seconds)));
    AppendField(out, "duration", SecondsText(seconds));
    const std::string format = AudioFormatText(track);
    if (!format.empty())
        AppendField(out, "Format", format);
    if (pos >= 0)
        AppendField(out, "Pos", pos);
    if (id >= 0)
        AppendField(out, "Id", id);
}

}  // namespace velmar::serve
