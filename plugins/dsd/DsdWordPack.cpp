#include "plugins/dsd/DsdWordPack.h"

namespace velmar::dsd {

namespace {

inline std::uint8_t Maybe(std::uint8_t v, bool reverse)
{
    return reverse ? kBitReverse[v] : v;
}

}  // namespace

std::size_t PackPlanarNative(std::span<const std::uint8_t* const> blocks, std::size_t begin,
                             std::size_t end, bool reverse, std::uint8_t* out)
{
    std::uint8_t* w = out;
    for (std::size_t offset = begin; offset < end; offset += 4) {
        for (const std::uint8_t* block : blocks) {
            w[0] = Maybe(block[offset], reverse);
            w[1] = Maybe(block[offset + 1], reverse);
            w[2] = Maybe(block[offset + 2], reverse);
            w[3] = Maybe(block[offset + 3], reverse);
            w += 4;
        }
    }
    return static_cast<std::size_t>(w - out);
}

std::size_t PackPlanarDop(std::span<const std::uint8_t* const> blocks, std::size_t begin,
                          std::size_t end, bool reverse, DopMarker& marker, std::uint8_t* out)
{
    std::uint8_t* w = out;
    for (std::size_t offset = begin; offset < end; offset += 2) {
        const std::uint8_t m = marker.Next();
        for (const std::uint8_t* block : blocks) {
            w[0] = 0;
            w[1] = Maybe(block[offset + 1], reverse);
            w[2] = Maybe(block[offset], reverse);
            w[3] = m;
            w += 4;
        }
    }
    return static_cast<std::size_t>(w - out);
}

std::size_t PackInterleavedNative(std::span<const std::uint8_t> in, std::size_t channels,
                                  std::uint8_t* out)
{
    const std::size_t group = channels * 4;
    std::uint8_t* w = out;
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
