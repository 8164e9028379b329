#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace velmar {

inline constexpr std::uint32_t kCdSectorBytes = 2352;      // 1/75 s of 44.1 kHz 16-bit stereo
inline constexpr std::size_t kCdTocBytes = 804;            // header and 100 descriptors
inline constexpr std::uint32_t kCdMaxSectorsPerRead = 15;  // one READ CD command
inline constexpr std::uint32_t kCdSectorsPerBlock = 75;    // one block: one second
inline constexpr std::size_t kCdMaxTracks = 100;

// READ TOC: block addresses, from track 1, 804 bytes.
constexpr std::array<std::uint8_t, 10> ReadTocCommand()
{
    return {0x43, 0, 0, 0, 0, 0, 1, 0x03, 0x24, 0};
}

// READ CD of count sectors from sector start, user data of any sector type.
constexpr std::array<std::uint8_t, 12> ReadCdCommand(std::uint32_t start, std::uint8_t count)
{
    return {0xBE,
            0,
            static_cast<std::uint8_t>(start >> 24),
            static_cast<std::uint8_t>(start >> 16),
            static_cast<std::uint8_t>(start >> 8),
            static_cast<std::uint8_t>(start),
            0,
            0,
            count,
            0x10,
            0,
            0};
}

// One track of the disc as the table of contents gives it.
struct CdTrackEntry {
    std::uint32_t number = 0;  // position on the disc, counted from 1
    std::uint32_t start = 0;   // first sector
    std::uint32_t end = 0;     // last sector, inclusive
    std::uint32_t length = 0;  // sectors
    bool data = false;         // a data track (control bit 4)
};

// The tracks of a READ TOC answer (the bytes the drive transferred), each
// running up to one sector before the next descriptor (the lead-out after
// the last). Descriptors are taken by position. Only descriptors that lie
// within both the answer and its data length are used, at most 100 tracks.
std::vector<CdTrackEntry> ParseCdToc(std::span<const std::uint8_t> toc);

}  // namespace velmar
