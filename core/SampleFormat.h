#pragma once

#include <cstdint>

namespace velmar {

// Sample format code of a decoded block: the top byte holds the container size
// (high nibble) and the significant bytes (low nibble), the two lowest bits the kind.
inline constexpr std::uint32_t kSampleKindPcm = 1;  // integer or floating-point PCM
inline constexpr std::uint32_t kSampleKindDsd = 2;

inline constexpr std::uint32_t kSampleFormatUnknown = 0;
inline constexpr std::uint32_t kSampleFormatPcm8 = 0x11000101;
inline constexpr std::uint32_t kSampleFormatPcm16 = 0x22010101;
inline constexpr std::uint32_t kSampleFormatPcm24 = 0x33010101;
inline constexpr std::uint32_t kSampleFormatPcm32 = 0x44010101;
inline constexpr std::uint32_t kSampleFormatFloat32 = 0x44010301;
inline constexpr std::uint32_t kSampleFormatFloat64 = 0x88010301;
inline constexpr std::uint32_t kSampleFormatDsd32 = 0x44020202;  // DSD bits in 4-byte words

constexpr std::uint32_t SampleFormatKind(std::uint32_t code)
{
    return code & 3u;
}

// Bytes per sample container; 0 for a code that describes none.
constexpr std::uint32_t SampleFormatContainerBytes(std::uint32_t code)
{
    switch (code >> 24) {
        case 0x11:
            return 1;
        case 0x22:
            return 2;
        case 0x33:
            return 3;
        case 0x43:
        case 0x44:
            return 4;
        case 0x88:
            return 8;
        default:
            return 0;
    }
}

}  // namespace velmar
