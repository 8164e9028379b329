#pragma once

// The little-endian containers the WavPack reader delivers. Pure; any thread.

#include <cstddef>
#include <cstdint>

namespace velmar {

// The container bytes of a file's bytes per sample: 8-bit samples go into
// 16 bits (shifted to the top), the rest keep their width.
constexpr std::uint32_t WavPackContainerBytes(std::uint32_t bytesPerSample)
{
    return bytesPerSample == 1 ? 2 : bytesPerSample;
}

// Stores `count` right-justified words of `bytesPerSample` bytes (or float
// bits, with 4) in their container, little-endian, one after another.
void PackWavPackWords(const std::int32_t* words, std::size_t count, std::uint32_t bytesPerSample,
                      std::uint8_t* out);

// Stores `count` words of DSD bytes (in their low 8 bits) as bytes; a block
// that failed its check comes from libwavpack as the 0x55 mute pattern.
void PackWavPackDsd(const std::int32_t* words, std::size_t count, std::uint8_t* out);

}  // namespace velmar
