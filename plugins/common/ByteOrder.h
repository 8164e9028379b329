#pragma once

#include <cstdint>
#include <span>

#include "core/Synchsafe.h"

namespace velmar::byteorder {

// Field readers for the file headers: DSF and WAV are little-endian; DSDIFF, AIFF and ID3
// big-endian.
constexpr std::uint16_t Be16(std::span<const std::uint8_t, 2> b)
{
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

constexpr std::uint32_t Be32(std::span<const std::uint8_t, 4> b)
{
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

constexpr std::uint64_t Be64(std::span<const std::uint8_t, 8> b)
{
    return (std::uint64_t{Be32(b.first<4>())} << 32) | Be32(b.last<4>());
}

constexpr std::uint32_t Le32(std::span<const std::uint8_t, 4> b)
{
    return (std::uint32_t{b[3]} << 24) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[1]} << 8) |
           std::uint32_t{b[0]};
}

constexpr std::uint64_t Le64(std::span<const std::uint8_t, 8> b)
{
    return (std::uint64_t{Le32(b.last<4>())} << 32) | Le32(b.first<4>());
}

// ID3v2 sizes: one definition for the engine and the plug-ins.
using velmar::SynchsafeSize;

}  // namespace velmar::byteorder
