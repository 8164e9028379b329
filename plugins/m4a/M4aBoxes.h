#pragma once

// Our own reading of the MP4 box tree of an .m4a file: what the decoding
// library does not tell (the edit list and the iTunSMPB comment that make a
// track gapless) and a check that every sample table fits its box, so that a
// damaged file is refused before the demuxer sizes anything from it.
// Pure functions over bytes: no files, no threads, no locks.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmar {

// One box header inside a byte range.
struct M4aBox {
    std::uint32_t type = 0;
    std::uint64_t offset = 0;      // of the header, from the start of the range
    std::uint64_t headerSize = 0;  // 8, or 16 with a 64-bit size
    std::uint64_t size = 0;        // header included
};

constexpr std::uint32_t FourCc(std::string_view s)
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The box at `offset` of `bytes`, whose end may lie beyond them by at most
// `slack` bytes (a top-level box read only in part); nothing for a header that
// does not fit or a size smaller than its header. Size 0 reaches the end.
std::optional<M4aBox> ReadBoxHeader(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                                    std::uint64_t slack = 0);

// Encoder delay and padding as the file declares them, in samples of the
// track's media time scale (the edit list) or of the decoded rate (iTunSMPB).
struct M4aGapless {
    bool fromEditList = false;
    std::uint64_t editMediaTime = 0;  // first media sample presented
    std::uint64_t editDuration = 0;   // in the movie time scale
    bool fromSmpb = false;
    std::uint64_t smpbDelay = 0;
    std::uint64_t smpbPadding = 0;
    std::uint64_t smpbLength = 0;  // samples of the original signal
};

struct M4aTrackFacts {
    std::uint32_t movieTimeScale = 0;
    std::uint32_t mediaTimeScale = 0;
    std::uint32_t sampleEntry = 0;  // first sample description of the sound track
    M4aGapless gapless;
};

enum class M4aCheck {
    Ok,
    NotMp4,        // no ftyp/moov at the top
    Damaged,       // a box or table that does not fit where it is
    NoSoundTrack,  // no track with a sound handler
    Encrypted,     // protected sample entry
};

// Reads the facts of the first sound track from the bytes of a moov box
// (header included) and checks its tables.
M4aCheck ParseMoov(std::span<const std::uint8_t> moov, M4aTrackFacts& facts);

// The iTunSMPB text: " 00000000 00000840 000001CA 00000000003F31F6 ..."; the
// second, third and fourth words are delay, padding and original length.
bool ParseSmpbText(std::string_view text, M4aGapless& gapless);

}  // namespace velmar

namespace velmar {

// What to keep of the decoded stream, in samples of the decoded rate.
struct M4aTrim {
    std::uint64_t delay = 0;  // leading samples dropped
    std::uint64_t total = 0;  // samples kept after them
};

// The edit list first, then iTunSMPB, else everything that decodes;
// `rawTotal` is the decoded length the sample tables promise.
M4aTrim TrimFor(const M4aTrackFacts& facts, std::uint64_t rawTotal, std::uint32_t rate);

}  // namespace velmar
