#pragma once

#include <cstdint>
#include <string>

#include "core/WaveFormat.h"

namespace velmar {

// Source kinds a track can carry.
enum SourceKind : std::int32_t {
    kSourceCdda = 1,
    kSourceWave = 2,
    kSourceMp3 = 3,
    kSourcePlugin = 4,
};

inline constexpr std::uint32_t kCdFramesPerSecond = 75;
// From one hour on, durations show hours as well.
inline constexpr std::uint32_t kCdFramesPerHour = 270000;

// One track of the playlist. A new record is empty and zero.
struct TrackInfo {
    std::u16string path;      // file that holds the track; for a CD track the drive
    std::u16string fileName;  // display name and extension
    std::int32_t sourceKind = 0;
    std::u16string typeName;  // "CD-DA", "WAVE", "MP3" or the plug-in's type text
    std::uint32_t dataSize = 0;
    std::u16string title;
    std::u16string artist;
    WAVEFORMATEX format{};
    std::uint32_t length = 0;      // CD frames of the file
    std::uint32_t startFrame = 0;  // first frame of the track in the file
    std::uint32_t endFrame = 0;    // last frame of the track, inclusive
    std::uint32_t unplayable = 0;
    bool dsd = false;              // the source delivers DSD (format then counts DSD words)
    std::u16string album;          // MP3 only, carried unchanged
    std::int32_t trackNumber = 0;  // MP3 only, carried unchanged
};

// What a source's GetTrackInfo writes into the caller's record, from the
// source's own record: kind through end frame and the DSD flag, and path and file name where
// the source knows the path (a file name it leaves empty, the caller fills
// in). A source that does not know the path leaves both to the caller. The
// caller's other fields (album and track number, which only the MP3 source
// adds) stay as they are.
inline void FillTrackInfo(TrackInfo& to, const TrackInfo& from)
{
    if (!from.path.empty()) {
        to.path = from.path;
        to.fileName = from.fileName;
    }
    to.sourceKind = from.sourceKind;
    to.typeName = from.typeName;
    to.dsd = from.dsd;
    to.dataSize = from.dataSize;
    to.title = from.title;
    to.artist = from.artist;
    CopyWaveFormat(to.format, from.format);
    to.length = from.length;
    to.startFrame = from.startFrame;
    to.endFrame = from.endFrame;
}

// Whole seconds of a track as the system shows and adds them.
constexpr std::uint32_t TrackSeconds(std::uint32_t lengthFrames)
{
    return lengthFrames / kCdFramesPerSecond;
}

}  // namespace velmar
