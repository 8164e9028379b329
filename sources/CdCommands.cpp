/*
 * Turns the raw answer to READ TOC into a track list. A 4-byte header gives the data length and
 * the first and last track numbers, and 8-byte descriptors follow. Since a track's end comes from
 * its successor's start, one descriptor more than the tracks is needed.
 */
#include "sources/CdCommands.h"

#include <algorithm>

namespace velmar {
namespace {

constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kDescriptorBytes = 8;
constexpr std::uint8_t kControlData = 0x04;

std::uint32_t BigEndian32(std::span<const std::uint8_t> b)
{
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

}  // namespace

std::vector<CdTrackEntry> ParseCdToc(std::span<const std::uint8_t> toc)
{
    std::vector<CdTrackEntry> tracks;
    if (toc.size() < kHeaderBytes)
        return tracks;
    // The data length counts the bytes after its own two.
    const std::size_t declared = ((std::size_t{toc[0]} << 8) | toc[1]) + 2;
    // With length bytes 0x00 0x1A, declared is 28, and (28 - 4) / 8 gives 3 descriptors: two
    // tracks and the lead-out.
    const std::size_t usable = std::min({toc.size(), declared, kCdTocBytes});
    const std::size_t descriptors =
        usable < kHeaderBytes ? 0 : (usable - kHeaderBytes) / kDescriptorBytes;
    const unsigned first = toc[2];
    const unsigned last = toc[3];
    // Needing two descriptors also keeps the subtraction below from wrapping.
    if (first < 1 || last < first || descriptors < 2)
        return tracks;
    const std::size_t count =
        std::min({std::size_t{last - first + 1}, descriptors - 1, kCdMaxTracks});

    // subspan does not check its range; the loop stays inside because count is at most descriptors
    // - 1, even for i + 1.
    const auto descriptor = [toc](std::size_t i) {
        return toc.subspan(kHeaderBytes + i * kDescriptorBytes, kDescriptorBytes);
    };
    for (std::size_t i = 0; i < count; ++i) {
        CdTrackEntry entry;
        entry.number = static_cast<std::uint32_t>(i + 1);
        const auto d = descriptor(i);
        entry.start = BigEndian32(d.subspan(4, 4));
        entry.data = (d[1] & kControlData) != 0;
        // Data tracks keep end and length at 0.
        if (!entry.data) {
            const std::uint32_t next = BigEndian32(descriptor(i + 1).subspan(4, 4));
            // Start 1000 and next 1500 give length 500 and end 1499. A next start that is not
            // larger would wrap the unsigned subtraction, so such a track gets length 0.
            if (next > entry.start) {
                entry.length = next - entry.start;
                entry.end = next - 1;
            } else {
                entry.end = entry.start;
            }
        }
        tracks.push_back(entry);
    }
    return tracks;
}

}  // namespace velmar
