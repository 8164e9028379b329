#pragma once

// Vorbis and Opus (mapping family 1) order the channels of 3 to 8 channel
// streams as L, C, R, ... with the LFE last; WAV and the player carry them
// as L, R, C, LFE, ... Pure.

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmar {

// The Vorbis channel that goes to WAV position i, for `channels` channels.
inline std::array<std::uint8_t, 8> VorbisToWavOrder(std::uint32_t channels)
{
    switch (channels) {
        case 3:
            return {0, 2, 1};
        case 5:
            return {0, 2, 1, 3, 4};
        case 6:
            return {0, 2, 1, 5, 3, 4};
        case 7:
            return {0, 2, 1, 6, 5, 3, 4};
        case 8:
            return {0, 2, 1, 7, 5, 6, 3, 4};
        default:
            return {0, 1, 2, 3, 4, 5, 6, 7};
    }
}

// Puts `samples` interleaved frames of that many channels into WAV order, in place.
inline void ReorderVorbisFrames(float* frames, std::size_t samples, std::uint32_t channels)
{
    if (channels != 3 && channels < 5)
        return;
    const std::array<std::uint8_t, 8> map = VorbisToWavOrder(channels);
    std::array<float, 8> frame{};
    for (std::size_t s = 0; s < samples; ++s) {
        float* f = frames + s * channels;
        for (std::uint32_t c = 0; c < channels; ++c)
            frame[c] = f[map[c]];
        for (std::uint32_t c = 0; c < channels; ++c)
            f[c] = frame[c];
    }
}

}  // namespace velmar
