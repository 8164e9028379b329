#pragma once

#include <cstdint>

#include "core/SampleFormat.h"
#include "core/WaveFormat.h"

namespace velmar {

// The sample format code a reader gives every block of a slot: container
// size in the top byte, kind in the two lowest bits (1 PCM, 2 DSD); 0 for a
// format the player cannot describe.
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

// Bytes of one sample's container, from the code's top byte; 0 when unknown.
constexpr std::uint32_t ContainerBytes(std::uint32_t code)
{
    return SampleFormatContainerBytes(code);
}

constexpr bool IsDsdCode(std::uint32_t code)
{
    return SampleFormatKind(code) == kSampleKindDsd;
}

}  // namespace velmar
