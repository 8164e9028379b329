#pragma once

#include <cstdint>

namespace velmar {

// Milliseconds of the monotonic clock, wrapping at 32 bits like the desktop's tick count.
std::uint32_t GetTickCount();
inline std::uint32_t timeGetTime()
{
    return GetTickCount();
}

// Milliseconds elapsed from an earlier tick count, correct across one wrap.
constexpr std::uint32_t TicksSince(std::uint32_t earlier, std::uint32_t now)
{
    return now - earlier;
}

// Nanoseconds of the monotonic clock (CLOCK_MONOTONIC): the drivers' and the
// bridge's time stamps.
std::uint64_t MonotonicNanos();

void SleepMs(std::uint32_t milliseconds);

}  // namespace velmar
