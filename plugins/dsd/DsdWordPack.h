#pragma once

// Conversion of DSD bytes into the 32-bit sample words that the plug-ins
// deliver. Pure arithmetic, no state beyond the marker the caller carries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/DsdBytes.h"

namespace velmar::dsd {

// Table of every byte with its bit order reversed (DSF stores the earliest
// sample in the least significant bit).
constexpr std::array<std::uint8_t, 256> MakeBitReverseTable()
{
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (v & (1u << bit))
                r |= 0x80u >> bit;
        }
        table[v] = static_cast<std::uint8_t>(r);
    }
    return table;
}

inline constexpr std::array<std::uint8_t, 256> kBitReverse = MakeBitReverseTable();

constexpr std::uint8_t ReverseBits(std::uint8_t v)
{
    return kBitReverse[v];
}

// Marker of DSD over PCM words: the first marker for the first group of a
// read, then alternating with its complement.
class DopMarker {
public:
    std::uint8_t Next()
    {
        const std::uint8_t m = next_;
        next_ = static_cast<std::uint8_t>(~next_);
        return m;
    }

private:
    std::uint8_t next_ = kDopMarkerFirst;
};

// One group of planar blocks (DSF): blocks[c] is channel c's block. Converts
// the byte range [begin, end) of every block, which must be a multiple of the
// word's DSD byte count, into interleaved words at out. Returns the bytes written.
std::size_t PackPlanarNative(std::span<const std::uint8_t* const> blocks, std::size_t begin,
                             std::size_t end, bool reverse, std::uint8_t* out);
std::size_t PackPlanarDop(std::span<const std::uint8_t* const> blocks, std::size_t begin,
                          std::size_t end, bool reverse, DopMarker& marker, std::uint8_t* out);

// Byte-interleaved DSD (DSDIFF): in holds whole groups of channels x 4 (native)
// or channels x 2 (DSD over PCM) bytes; out receives in.size() / bytes-per-word words.
std::size_t PackInterleavedNative(std::span<const std::uint8_t> in, std::size_t channels,
                                  std::uint8_t* out);
std::size_t PackInterleavedDop(std::span<const std::uint8_t> in, std::size_t channels,
                               DopMarker& marker, std::uint8_t* out);

}  // namespace velmar::dsd
