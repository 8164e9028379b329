/*
 * Converts the per-channel halves into interleaved device frames, one channel at a time: each
 * channel starts at its own offset in the first frame and steps a whole frame ahead per sample.
 * PCM input is 32-bit words that are narrowed to the layout, with a record of whether set bits
 * were cut off; DSD input is bytes that are copied or reversed within each container. Both writers
 * check the size of the output first and write nothing when it is too small.
 */
#include "output/drivers/alsa/AlsaSampleWriter.h"

#include <cstring>

namespace velmar {
namespace {

std::uint32_t LoadLe32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Little-endian bytes of the top `bytes` of a 32-bit word.
void StoreTopLe(std::uint32_t word, std::size_t bytes, std::uint8_t* to)
{
    // For word 0x12345678 and three bytes the shifts are 8, 16 and 24, which gives 56 34 12; the
    // low byte 78 is left out.
    for (std::size_t i = 0; i < bytes; ++i)
        to[i] = static_cast<std::uint8_t>(word >> (32 - 8 * (bytes - i)));
}

}  // namespace

bool WritePcmFrames(std::span<const std::uint8_t* const> halves, std::size_t frames,
                    unsigned deviceChannels, AlsaLayout layout, std::span<std::uint8_t> out)
{
    const std::size_t unit = LayoutBytes(layout);
    const std::size_t frameBytes = unit * deviceChannels;
    if (out.size() < frames * frameBytes)
        return false;
    // The low bits that the layout has no room for: 16 of them for S16Le, 8 for the two 24-bit
    // layouts, none for S32Le.
    const std::uint32_t dropped = layout == AlsaLayout::S16Le   ? 0xFFFFu
                                  : layout == AlsaLayout::S32Le ? 0u
                                                                : 0xFFu;
    std::uint32_t lost = 0;
    for (unsigned c = 0; c < deviceChannels; ++c) {
        // With two S16Le channels a frame has 4 bytes, so channel 1 goes to offsets 2, 6, 10 and
        // so on.
        std::uint8_t* to = out.data() + c * unit;
        const std::uint8_t* from = c < halves.size() ? halves[c] : nullptr;
        if (from == nullptr) {
            for (std::size_t f = 0; f < frames; ++f, to += frameBytes)
                std::memset(to, 0, unit);
            continue;
        }
        if (layout == AlsaLayout::S32Le) {
            for (std::size_t f = 0; f < frames; ++f, to += frameBytes, from += 4)
                std::memcpy(to, from, 4);
            continue;
        }
        for (std::size_t f = 0; f < frames; ++f, to += frameBytes, from += 4) {
            const std::uint32_t w = LoadLe32(from);
            // Gathered over all channels and frames and tested once at the end, so one lossy
            // sample makes the answer false without stopping the writing.
            lost |= w & dropped;
            if (layout == AlsaLayout::S24Le) {
                // Sign-extended into the container, as the hardware expects.
                const std::uint32_t v =
                    static_cast<std::uint32_t>(static_cast<std::int32_t>(w) >> 8);
                // For w = 0x80000000 v is 0xFF800000, stored as 00 00 80 FF.
                to[0] = static_cast<std::uint8_t>(v);
                to[1] = static_cast<std::uint8_t>(v >> 8);
                to[2] = static_cast<std::uint8_t>(v >> 16);
                to[3] = static_cast<std::uint8_t>(v >> 24);
            } else {
                StoreTopLe(w, unit, to);
            }
        }
    }
    return lost == 0;
}

void WriteDsdFrames(std::span<const std::uint8_t* const> halves, std::size_t frames,
                    unsigned deviceChannels, AlsaLayout layout, std::span<std::uint8_t> out)
{
    const std::size_t unit = LayoutBytes(layout);
    const std::size_t frameBytes = unit * deviceChannels;
    if (out.size() < frames * frameBytes)
        return;
    // DsdU8 has a single byte per container, so it has no order to reverse and takes the plain
    // copy.
    const bool reversed = layout == AlsaLayout::DsdU32Le || layout == AlsaLayout::DsdU16Le;
    for (unsigned c = 0; c < deviceChannels; ++c) {
        std::uint8_t* to = out.data() + c * unit;
        const std::uint8_t* from = c < halves.size() ? halves[c] : nullptr;
        if (from == nullptr) {
            for (std::size_t f = 0; f < frames; ++f, to += frameBytes)
                std::memset(to, kDsdSilenceByte, unit);
            continue;
        }
        for (std::size_t f = 0; f < frames; ++f, to += frameBytes, from += unit) {
            // Big-endian containers keep the earliest byte first in memory;
            // little-endian ones put it last (it is still the most significant).
            if (!reversed) {
                std::memcpy(to, from, unit);
            } else {
                // Source bytes b0 b1 b2 b3 become b3 b2 b1 b0 in a DsdU32Le container.
                for (std::size_t i = 0; i < unit; ++i)
                    to[i] = from[unit - 1 - i];
            }
        }
    }
}

}  // namespace velmar
