/*
 * Turns the decoder's 32-bit words into little-endian bytes, by shifts for widths up to three
 * bytes and by a plain copy for four. The count covers the words of all channels together, and out
 * must hold that many containers.
 */
#include "plugins/wavpack/WavPackSamples.h"

#include <cstring>

namespace velmar {

void PackWavPackWords(const std::int32_t* words, std::size_t count, std::uint32_t bytesPerSample,
                      std::uint8_t* out)
{
    switch (bytesPerSample) {
        case 1:
            for (std::size_t i = 0; i < count; ++i) {
                // An 8-bit sample moves to the top byte of 16 bits: -1 becomes 0xFFFFFF00 and is
                // stored as 00 FF, which reads as -256. The cast makes it an unsigned shift.
                const auto v = static_cast<std::uint32_t>(words[i]) << 8;
                out[2 * i] = static_cast<std::uint8_t>(v);
                out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            }
            break;
        case 2:
            for (std::size_t i = 0; i < count; ++i) {
                const auto v = static_cast<std::uint32_t>(words[i]);
                out[2 * i] = static_cast<std::uint8_t>(v);
                out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            }
            break;
        case 3:
            for (std::size_t i = 0; i < count; ++i) {
                // Dropping the top byte loses nothing, as it only repeats the sign: -2 is
                // 0xFFFFFFFE and is stored as FE FF FF.
                const auto v = static_cast<std::uint32_t>(words[i]);
                out[3 * i] = static_cast<std::uint8_t>(v);
                out[3 * i + 1] = static_cast<std::uint8_t>(v >> 8);
                out[3 * i + 2] = static_cast<std::uint8_t>(v >> 16);
            }
            break;
        default:
            // 32-bit integers and float bits are already the container (little-endian host).
            std::memcpy(out, words, count * 4);
            break;
    }
}

void PackWavPackDsd(const std::int32_t* words, std::size_t count, std::uint8_t* out)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(words[i]);
}

}  // namespace velmar
