#pragma once

#include <cstdint>
#include <limits>

namespace velmar {

// How long after the user last touched the seek bar time reports leave its thumb alone.
inline constexpr std::uint32_t kSeekThumbHoldOffMs = 250;

// Whether a time report may move the seek bar's thumb: never during a drag; else when
// the millisecond tick `now` is not later than `lastTouch` (the 32-bit tick wrapped)
// or the hold-off has passed since it. Near the top of the tick range, where the
// hold-off would wrap, only a wrapped tick moves it. Pure.
constexpr bool MaySeekReportMoveThumb(bool dragging, std::uint32_t now, std::uint32_t lastTouch)
{
    if (dragging) {
        return false;
    }
    if (now <= lastTouch) {
        return true;
    }
    if (lastTouch > std::numeric_limits<std::uint32_t>::max() - kSeekThumbHoldOffMs) {
        return false;
    }
    return now >= lastTouch + kSeekThumbHoldOffMs;
}

}  // namespace velmar
