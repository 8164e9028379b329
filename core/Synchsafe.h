#pragma once

#include <cstdint>
#include <span>

namespace velmar {

// An ID3v2 "synchsafe" integer: four bytes of seven significant bits each,
// most significant first, 28 bits in all. Pure; the tag readers of the
// engine and of the plug-ins use it.
constexpr std::uint32_t SynchsafeSize(std::span<const std::uint8_t, 4> b)
{
    return (static_cast<std::uint32_t>(b[0] & 0x7F) << 21) |
           (static_cast<std::uint32_t>(b[1] & 0x7F) << 14) |
           (static_cast<std::uint32_t>(b[2] & 0x7F) << 7) | (b[3] & 0x7Fu);
}

}  // namespace velmar
