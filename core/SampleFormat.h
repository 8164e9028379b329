#pragma once

// The sample format code of a decoded block: what a reader gives every block
// of a slot, and how the lead-in, the renderer and the tests read it back.
// Constants and pure functions.

#include <cstdint>

#include "core/WaveFormat.h"

namespace velmar {

// The top byte holds the container size (high nibble) and the significant
// bytes (low nibble), the two lowest bits the kind; 0 is a format the player
// cannot describe.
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

constexpr bool FormatIsDsd(std::uint32_t code)
{
    return SampleFormatKind(code) == kSampleKindDsd;
}

// Bytes per sample container, from the code's top byte; 0 for a code that describes none.
constexpr std::uint32_t FormatContainerBytes(std::uint32_t code)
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

// The code a reader gives every block of a slot opened in `format`.
constexpr std::uint32_t SampleFormatCodeFor(const WAVEFORMATEX& format, bool dsd)
{
    const std::uint32_t bytesPerSample =
        format.nChannels != 0 ? format.nBlockAlign / format.nChannels : 0;
    if (dsd)
        return bytesPerSample == 4 ? kSampleFormatDsd32 : kSampleFormatUnknown;
    if (format.wFormatTag == WAVE_FORMAT_PCM || format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        switch (bytesPerSample) {
            case 1:
                return kSampleFormatPcm8;
            case 2:
                return kSampleFormatPcm16;
            case 3:
                return kSampleFormatPcm24;
            case 4:
                return kSampleFormatPcm32;
            default:
                return 0u;
        }
    }
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        if (bytesPerSample == 4)
            return kSampleFormatFloat32;
        if (bytesPerSample == 8)
            return kSampleFormatFloat64;
    }
    return 0u;
}

// A PCM record the player can carry: a channel count it takes, whole
// containers per channel, a rate within the limits and a known sample format
// (an extensible record is read as integer PCM, as the block code reads it).
constexpr bool PlayablePcmFormat(const WAVEFORMATEX& format)
{
    if (format.nChannels == 0 || format.nChannels > kMaxPlayableChannels ||
        format.nBlockAlign % format.nChannels != 0 || !PlayablePcmRate(format.nSamplesPerSec))
        return false;
    if (format.wFormatTag != WAVE_FORMAT_PCM && format.wFormatTag != WAVE_FORMAT_IEEE_FLOAT &&
        format.wFormatTag != WAVE_FORMAT_EXTENSIBLE)
        return false;
    return SampleFormatCodeFor(format, false) != kSampleFormatUnknown;
}

static_assert(FormatContainerBytes(kSampleFormatPcm24) == 3);
static_assert(FormatContainerBytes(kSampleFormatFloat64) == 8);
static_assert(FormatIsDsd(kSampleFormatDsd32) && !FormatIsDsd(kSampleFormatFloat32));

}  // namespace velmar
