#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmar::sinkgate {

// Interleaves one buffer half per channel into frames for the stream. A
// channel without a buffer (nullptr) plays zeros. The words are copied as
// they are: the stream's format is the buffers' own (32-bit little endian).
inline void Interleave(std::span<const std::uint32_t* const> channels, std::size_t frames,
                       std::span<std::uint32_t> out)
{
    const std::size_t n = channels.size();
    if (out.size() < frames * n)
        return;
    for (std::size_t c = 0; c < n; ++c) {
        const std::uint32_t* src = channels[c];
        std::uint32_t* dst = out.data() + c;
        if (src == nullptr) {
            for (std::size_t f = 0; f < frames; ++f, dst += n)
                *dst = 0;
        } else {
            for (std::size_t f = 0; f < frames; ++f, dst += n)
                *dst = src[f];
        }
    }
}

}  // namespace velmar::sinkgate
