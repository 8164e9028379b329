#pragma once

#include <array>
#include <cstdint>

namespace velmar {

// Glyph indices of the LCD's six places: minutes hundreds, tens, units, separator,
// seconds tens, units. 0 to 9 are digits, 10 the colon, anything else an empty place.
using LcdDigits = std::array<std::int32_t, 6>;

inline constexpr std::int32_t kLcdColon = 10;
inline constexpr std::int32_t kLcdEmpty = -1;
inline constexpr LcdDigits kLcdInitialDigits{kLcdEmpty, 0, 0, kLcdColon, 0, 0};

// Elapsed time as LCD glyphs: hours fold into minutes, and from 1000 minutes on the
// display stops at 999:59. Pure.
constexpr LcdDigits ComputeLcdDigits(std::uint32_t hours, std::uint32_t minutes,
                                     std::uint32_t seconds)
{
    // 64 bits: a huge hour count must not wrap back below 1000 minutes.
    std::uint64_t total = std::uint64_t{hours} * 60u + minutes;
    std::uint64_t secs = seconds;
    if (total >= 1000u) {
        total = 999;
        secs = 59;
    }
    const auto hundreds = static_cast<std::int32_t>(total / 100u);
    return LcdDigits{
        hundreds == 0 ? kLcdEmpty : hundreds,   static_cast<std::int32_t>(total % 100u / 10u),
        static_cast<std::int32_t>(total % 10u), kLcdColon,
        static_cast<std::int32_t>(secs / 10u),  static_cast<std::int32_t>(secs % 10u)};
}

}  // namespace velmar
