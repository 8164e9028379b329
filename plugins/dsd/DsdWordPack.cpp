/*
 * Regroups DSD bytes into interleaved 32-bit words, with either four DSD bytes to a word (native)
 * or two below a marker (DSD over PCM). The planar functions take one block per channel and can
 * reverse the bit order; the interleaved ones take bytes that alternate by channel and leave the
 * bits as they are. The caller provides the room at out and can advance by the returned byte
 * count. Only the marker carries over from call to call.
 */
#include "plugins/dsd/DsdWordPack.h"

#include <cstring>

namespace velmar::dsd {

namespace {

// Reverses the bit order of every byte of a 64-bit group at once.
inline std::uint64_t ReverseBitsInBytes(std::uint64_t v)
{
    // Swaps neighbouring bits, then pairs, then nibbles: 0x01 becomes 0x02, then 0x08, then 0x80.
    // The masks keep bits from crossing into the next byte.
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    return v;
}

// Reverse is a template argument so that the inner loops carry no test for it. The memcpy allows p
// to have any alignment.
template <bool Reverse>
inline std::uint64_t Load8(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (Reverse)
        v = ReverseBitsInBytes(v);
    return v;
}

// Byte 0 is the first in memory only on a little-endian machine, and PlanarDop relies on that
// order.
inline std::uint8_t Byte(std::uint64_t v, unsigned i)
{
    return static_cast<std::uint8_t>(v >> (8 * i));
}

inline void Store4(std::uint8_t* w, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                   std::uint8_t b3)
{
    w[0] = b0;
    w[1] = b1;
    w[2] = b2;
    w[3] = b3;
}

inline std::uint8_t Maybe(std::uint8_t v, bool reverse)
{
    return reverse ? kBitReverse[v] : v;
}

// Eight bytes of every channel per step (two native words), then what is left.
template <bool Reverse>
std::size_t PlanarNative(std::span<const std::uint8_t* const> blocks, std::size_t begin,
                         std::size_t end, std::uint8_t* out)
{
    const std::size_t channels = blocks.size();
    const std::size_t stride = channels * 4;
    std::uint8_t* w = out;
    std::size_t offset = begin;
    for (; offset + 8 <= end; offset += 8, w += 2 * stride) {
        for (std::size_t c = 0; c < channels; ++c) {
            const std::uint64_t v = Load8<Reverse>(blocks[c] + offset);
            // Copying the halves in memory order keeps the bytes as they came: 0 to 3 go into this
            // word, 4 to 7 into the same channel's word one stride later, 8 bytes on for stereo.
            std::memcpy(w + 4 * c, &v, 4);
            std::memcpy(w + stride + 4 * c, reinterpret_cast<const std::uint8_t*>(&v) + 4, 4);
        }
    }
    // One group of 4 at most is left. A range that is no multiple of 4 would make this step read
    // past end.
    for (; offset < end; offset += 4) {
        for (const std::uint8_t* block : blocks) {
            Store4(w, Maybe(block[offset], Reverse), Maybe(block[offset + 1], Reverse),
                   Maybe(block[offset + 2], Reverse), Maybe(block[offset + 3], Reverse));
            w += 4;
        }
    }
    return static_cast<std::size_t>(w - out);
}

// Eight bytes of every channel per step (four DSD over PCM words).
template <bool Reverse>
std::size_t PlanarDop(std::span<const std::uint8_t* const> blocks, std::size_t begin,
                      std::size_t end, DopMarker& marker, std::uint8_t* out)
{
    const std::size_t channels = blocks.size();
    const std::size_t stride = channels * 4;
    std::uint8_t* w = out;
    std::size_t offset = begin;
    for (; offset + 8 <= end; offset += 8, w += 4 * stride) {
        // Two markers serve four words because the marker only alternates between two values;
        // after two calls it also stands where four would leave it. All channels of a group share
        // one marker.
        const std::uint8_t m0 = marker.Next();
        const std::uint8_t m1 = marker.Next();
        for (std::size_t c = 0; c < channels; ++c) {
            const std::uint64_t v = Load8<Reverse>(blocks[c] + offset);
            std::uint8_t* o = w + 4 * c;
            // Read as a little-endian word, the marker is on top, then the earlier DSD byte, then
            // the later one, with zero at the bottom.
            Store4(o, 0, Byte(v, 1), Byte(v, 0), m0);
            Store4(o + stride, 0, Byte(v, 3), Byte(v, 2), m1);
            Store4(o + 2 * stride, 0, Byte(v, 5), Byte(v, 4), m0);
            Store4(o + 3 * stride, 0, Byte(v, 7), Byte(v, 6), m1);
        }
    }
    // Up to three pairs remain, each taking its own marker so that the alternation goes on
    // unbroken.
    for (; offset < end; offset += 2) {
        const std::uint8_t m = marker.Next();
        for (const std::uint8_t* block : blocks) {
            Store4(w, 0, Maybe(block[offset + 1], Reverse), Maybe(block[offset], Reverse), m);
            w += 4;
        }
    }
    return static_cast<std::size_t>(w - out);
}

}  // namespace

std::size_t PackPlanarNative(std::span<const std::uint8_t* const> blocks, std::size_t begin,
                             std::size_t end, bool reverse, std::uint8_t* out)
{
    return reverse ? PlanarNative<true>(blocks, begin, end, out)
                   : PlanarNative<false>(blocks, begin, end, out);
}

std::size_t PackPlanarDop(std::span<const std::uint8_t* const> blocks, std::size_t begin,
                          std::size_t end, bool reverse, DopMarker& marker, std::uint8_t* out)
{
    return reverse ? PlanarDop<true>(blocks, begin, end, marker, out)
                   : PlanarDop<false>(blocks, begin, end, marker, out);
}

std::size_t PackInterleavedNative(std::span<const std::uint8_t> in, std::size_t channels,
                                  std::uint8_t* out)
{
    const std::size_t group = channels * 4;
    std::uint8_t* w = out;
    // For stereo, L0 R0 L1 R1 L2 R2 L3 R3 becomes L0 L1 L2 L3 R0 R1 R2 R3. An incomplete group at
    // the end is not converted.
    for (std::size_t g = 0; g + group <= in.size(); g += group) {
        const std::uint8_t* p = in.data() + g;
        for (std::size_t c = 0; c < channels; ++c) {
            w[0] = p[c];
            w[1] = p[c + channels];
            w[2] = p[c + 2 * channels];
            w[3] = p[c + 3 * channels];
            w += 4;
        }
    }
    return static_cast<std::size_t>(w - out);
}

std::size_t PackInterleavedDop(std::span<const std::uint8_t> in, std::size_t channels,
                               DopMarker& marker, std::uint8_t* out)
{
    const std::size_t group = channels * 2;
    std::uint8_t* w = out;
    for (std::size_t g = 0; g + group <= in.size(); g += group) {
        const std::uint8_t m = marker.Next();
        const std::uint8_t* p = in.data() + g;
        // For stereo, L0 R0 L1 R1 becomes 0 L1 L0 m and 0 R1 R0 m.
        for (std::size_t c = 0; c < channels; ++c) {
            w[0] = 0;
            w[1] = p[c + channels];
            w[2] = p[c];
            w[3] = m;
            w += 4;
        }
    }
    return static_cast<std::size_t>(w - out);
}

}  // namespace velmar::dsd
