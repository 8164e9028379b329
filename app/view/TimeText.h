#pragma once

#include <QString>
#include <cstdint>

namespace velmar {

// Pure. The seek bar's tooltip: "h:mm:ss" from an hour on, else "m:ss".
inline QString SeekTooltipText(int seconds)
{
    if (seconds < 0)
        seconds = 0;
    if (seconds >= 3600)
        return QString::asprintf("%d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return QString::asprintf("%d:%02d", seconds / 60, seconds % 60);
}

struct HoursMinutesSeconds {
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    std::uint32_t seconds = 0;
};

// Pure. Elapsed seconds split for the LCD.
constexpr HoursMinutesSeconds SplitElapsed(std::uint32_t s)
{
    return {s / 3600, s % 3600 / 60, s % 60};
}

}  // namespace velmar
