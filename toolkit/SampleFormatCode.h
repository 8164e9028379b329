#pragma once

#include <cstdint>

#include "sources/WaveFormat.h"

namespace velmar {

// The sample format code a reader gives every block of a slot: container
// size in the top byte, kind in the two lowest bits (1 PCM, 2 DSD); 0 for a
// format the player cannot describe.
constexpr std::uint32_t SampleFormatCodeFor(const WAVEFORMATEX& format, bool dsd)
{
    const std::uint32_t bytesPerSample =
        format.nChannels != 0 ? format.nBlockAlign / format.nChannels : 0;
    if (dsd)
        return bytesPerSample == 4 ? 0x44020202u : 0u;
    if (format.wFormatTag == WAVE_FORMAT_PCM || format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        switch (bytesPerSample) {
            case 1:
                return 0x11000101u;
            case 2:
                return 0x22010101u;
            case 3:
                return 0x33010101u;
            case 4:
                return 0x44010101u;
            default:
                return 0u;
        }
    }
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        if (bytesPerSample == 4)
            return 0x44010301u;
        if (bytesPerSample == 8)
            return 0x88010301u;
    }
    return 0u;
}

// Bytes of one sample's container, from the code's top byte; 0 when unknown.
constexpr std::uint32_t ContainerBytes(std::uint32_t code)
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

constexpr bool IsDsdCode(std::uint32_t code)
{
    return (code & 3u) == 2u;
}

}  // namespace velmar
