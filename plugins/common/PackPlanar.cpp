/*
 * Interleaves planar samples by walking frames outside and channels inside, writing each shifted
 * value low byte first. PackPlanar picks the container width once, so the loops run without a
 * width test per sample.
 */
#include "plugins/common/PackPlanar.h"

namespace velmar {

namespace {

// Needs count x channels x Bytes bytes at out, and first + count samples in each plane.
template <unsigned Bytes>
void Pack(std::span<const std::int32_t* const> planes, std::size_t first, std::size_t count,
          unsigned shift, std::uint8_t* out)
{
    const std::size_t channels = planes.size();
    for (std::size_t i = first; i < first + count; ++i) {
        for (std::size_t c = 0; c < channels; ++c) {
            // Shift as unsigned: negative samples move up without undefined behaviour.
            const std::uint32_t v = static_cast<std::uint32_t>(planes[c][i]) << shift;
            // A sample of -1 with shift 4 becomes FFFFFFF0, stored in three bytes as F0 FF FF.
            out[0] = static_cast<std::uint8_t>(v);
            out[1] = static_cast<std::uint8_t>(v >> 8);
            if constexpr (Bytes >= 3)
                out[2] = static_cast<std::uint8_t>(v >> 16);
            if constexpr (Bytes == 4)
                out[3] = static_cast<std::uint8_t>(v >> 24);
            out += Bytes;
        }
    }
}

}  // namespace

void PackPlanar(std::span<const std::int32_t* const> planes, std::size_t first, std::size_t count,
                unsigned shift, unsigned containerBytes, std::uint8_t* out)
{
    switch (containerBytes) {
        case 2:
            return Pack<2>(planes, first, count, shift, out);
        case 3:
            return Pack<3>(planes, first, count, shift, out);
        case 4:
            return Pack<4>(planes, first, count, shift, out);
        default:
            // Other widths write nothing, leaving out as it was.
            return;
    }
}

}  // namespace velmar
