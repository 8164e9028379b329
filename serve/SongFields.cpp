/*
 * Turns track data into the fields of song replies and into the index's song records. AppendSong
 * writes a TrackInfo straight into a reply, while FillRecord converts one to UTF-8 once and
 * AppendRecord writes the stored record later. Both ways share the duration and format helpers, so
 * a queued song and an indexed one read alike.
 */
#include "serve/SongFields.h"

#include <cmath>
#include <ctime>

#include "frontend/TrackFormatText.h"
#include "platform/TextConvert.h"
#include "serve/CTagIndex.h"
#include "serve/ReplyText.h"

namespace velmar::serve {

std::string AudioFormatText(const TrackInfo& track)
{
    const std::uint32_t channels = track.format.nChannels;
    const std::uint32_t rate = DisplayRate(track);
    if (channels == 0 || rate == 0)
        return {};
    // A DSD rate of 2822400 divides evenly by 44100 and gives "dsd64:2" for stereo. 3072000 does
    // not, so it is written as bytes per second, "384000:dsd:2".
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
    // endFrame is inclusive: frames 150 to 299 make 150 frames. An endFrame of 0 or one before the
    // start means no usable range, and the whole length counts.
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
    // Rounded down, so 199.9 seconds gives a Time of 199; duration carries the fraction.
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

namespace velmar::serve {

// Leaves uri and mtime untouched, so the caller has to set them before AppendRecord writes the
// record.
void FillRecord(const TrackInfo& track, SongRecord* song)
{
    song->artist = Utf16ToUtf8(track.artist);
    song->album = Utf16ToUtf8(track.album);
    song->title = Utf16ToUtf8(track.title);
    song->track = track.trackNumber;
    song->seconds = TrackDurationSeconds(track);
    song->format = AudioFormatText(track);
}

std::string IsoTime(std::int64_t seconds)
{
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // UTC, which is what the literal Z in the format promises.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

void AppendRecord(std::string& out, const SongRecord& song)
{
    AppendField(out, "file", song.uri);
    AppendField(out, "Last-Modified", IsoTime(song.mtime));
    if (!song.artist.empty())
        AppendField(out, "Artist", song.artist);
    if (!song.album.empty())
        AppendField(out, "Album", song.album);
    if (!song.title.empty())
        AppendField(out, "Title", song.title);
    if (song.track > 0)
        AppendField(out, "Track", song.track);
    AppendField(out, "Time", static_cast<std::int64_t>(std::floor(song.seconds)));
    AppendField(out, "duration", SecondsText(song.seconds));
    if (!song.format.empty())
        AppendField(out, "Format", song.format);
}

}  // namespace velmar::serve
