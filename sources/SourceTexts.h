#pragma once

#include <cstdint>

namespace velmar {

// String ids of the engine's own texts; the GUI's string table holds the same.
inline constexpr std::uint32_t kIdsAllMusicFile = 25010;
inline constexpr std::uint32_t kIdsWaveFile = 25011;
inline constexpr std::uint32_t kIdsMp3File = 25012;
inline constexpr std::uint32_t kIdsCueSheet = 25013;

// The text of a string id; an empty text for an id the engine does not know.
constexpr const char16_t* SourceText(std::uint32_t id)
{
    switch (id) {
        case kIdsAllMusicFile:
            return u"All Music File";
        case kIdsWaveFile:
            return u"WAVE File";
        case kIdsMp3File:
            return u"MP3 File";
        case kIdsCueSheet:
            return u"Cue Sheet";
        default:
            return u"";
    }
}

}  // namespace velmar
