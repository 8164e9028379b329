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

// Whole seconds of a track as the system shows and adds them.
constexpr std::uint32_t TrackSeconds(std::uint32_t lengthFrames)
{
    return lengthFrames / kCdFramesPerSecond;
}

}  // namespace velmar
