#pragma once

#include <cstdint>

namespace velmar {

// The codes that tag every decoded block: container size in the top byte,
// kind in the two lowest bits (1 PCM, 2 DSD).
inline constexpr std::uint32_t kSampleFormatPcm8 = 0x11000101u;
inline constexpr std::uint32_t kSampleFormatPcm16 = 0x22010101u;
inline constexpr std::uint32_t kSampleFormatPcm24 = 0x33010101u;
inline constexpr std::uint32_t kSampleFormatPcm32 = 0x44010101u;
inline constexpr std::uint32_t kSampleFormatFloat32 = 0x44010301u;
inline constexpr std::uint32_t kSampleFormatFloat64 = 0x88010301u;
inline constexpr std::uint32_t kSampleFormatDsd32 = 0x44020202u;

// Bytes of one sample's container: the code's top four bits.
constexpr std::uint32_t FormatContainerBytes(std::uint32_t code)
{
    return code >> 28;
}

constexpr bool FormatIsDsd(std::uint32_t code)
{
    return (code & 3u) == 2u;
}

}  // namespace velmar
