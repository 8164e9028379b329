#pragma once

#include <cstdint>

namespace velmar {

// How long the thumb stays where the user left it before time reports may move it.
inline constexpr std::uint32_t kSeekHoldOffMs = 250;

// Pure. Whether a time report may move the seek-bar thumb: never while the user
// drags it; otherwise when the 32-bit tick has not passed the last touch, or at
// least the hold-off has gone by since it. A touch so late that adding the hold-off
// would overflow 32 bits keeps the thumb where it is.
constexpr bool SeekThumbMayMove(std::uint32_t now, std::uint32_t lastTouch, bool dragging)
{
    if (dragging)
        return false;
    if (now <= lastTouch)
        return true;
    if (lastTouch > UINT32_MAX - kSeekHoldOffMs)
        return false;
    return now >= lastTouch + kSeekHoldOffMs;
}

}  // namespace velmar
