#pragma once

#include <cstdint>
#include <span>

namespace velmar {

// Colour times alpha, rounded to nearest. Pure.
constexpr std::uint8_t PremultiplyChannel(std::uint8_t value, std::uint8_t alpha)
{
    return static_cast<std::uint8_t>((unsigned{value} * alpha + 127u) / 255u);
}

// Premultiplies 0xAARRGGBB pixels in place; pixels with alpha 255 stay as they are.
// Pure: no Qt, no state.
constexpr void PremultiplyPixels(std::span<std::uint32_t> pixels)
{
    for (std::uint32_t& p : pixels) {
        const auto a = static_cast<std::uint8_t>(p >> 24);
        if (a == 255) {
            continue;
        }
        const auto r = PremultiplyChannel(static_cast<std::uint8_t>(p >> 16), a);
        const auto g = PremultiplyChannel(static_cast<std::uint8_t>(p >> 8), a);
        const auto b = PremultiplyChannel(static_cast<std::uint8_t>(p), a);
        p = (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    }
}

}  // namespace velmar
