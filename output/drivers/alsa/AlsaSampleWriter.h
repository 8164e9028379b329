#pragma once

// Pure kernels that turn the device buffers (one half per channel) into the
// interleaved frames an ALSA device takes. No threads, no locks.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/DsdBytes.h"

namespace velmar {

// The ALSA sample layouts the driver writes.
enum class AlsaLayout {
    S32Le,
    S24Le,    // 24 bits in the low three bytes of a 32-bit word
    S24_3Le,  // three bytes
    S16Le,
    DsdU32Be,
    DsdU32Le,
    DsdU16Be,
    DsdU16Le,
    DsdU8,
};

constexpr bool IsDsdLayout(AlsaLayout layout)
{
    return layout >= AlsaLayout::DsdU32Be;
}

// Bytes of one channel's sample in one ALSA frame.
constexpr std::size_t LayoutBytes(AlsaLayout layout)
{
    switch (layout) {
        case AlsaLayout::S32Le:
        case AlsaLayout::S24Le:
        case AlsaLayout::DsdU32Be:
        case AlsaLayout::DsdU32Le:
            return 4;
        case AlsaLayout::S24_3Le:
            return 3;
        case AlsaLayout::S16Le:
        case AlsaLayout::DsdU16Be:
        case AlsaLayout::DsdU16Le:
            return 2;
        case AlsaLayout::DsdU8:
            return 1;
    }
    return 4;
}

// Significant bits of a PCM layout; DSD bits a container carries.
constexpr unsigned LayoutBits(AlsaLayout layout)
{
    switch (layout) {
        case AlsaLayout::S32Le:
            return 32;
        case AlsaLayout::S24Le:
        case AlsaLayout::S24_3Le:
            return 24;
        default:
            return static_cast<unsigned>(LayoutBytes(layout)) * 8;
    }
}

// Writes `frames` PCM frames of ASIOSTInt32LSB words into `out` (frames x
// deviceChannels x LayoutBytes). halves[c] is channel c's half or null for a
// channel without data (written as zero). Answers false when a narrower layout
// had to drop bits that were not zero; the bytes are written anyway.
bool WritePcmFrames(std::span<const std::uint8_t* const> halves, std::size_t frames,
                    unsigned deviceChannels, AlsaLayout layout, std::span<std::uint8_t> out);

// Writes `frames` containers of DSD per channel: each channel's half holds its
// bits in time order, earliest bit first in each byte; a container takes
// LayoutBytes of them in the layout's byte order. A channel without data is
// written as DSD silence (0x69).
void WriteDsdFrames(std::span<const std::uint8_t* const> halves, std::size_t frames,
                    unsigned deviceChannels, AlsaLayout layout, std::span<std::uint8_t> out);

inline constexpr std::uint8_t kDsdSilenceByte = kDsdIdleByteLsbFirst;

}  // namespace velmar
