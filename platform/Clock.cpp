/*
 * Reads and sleeps on the monotonic clock, which setting the system time does not move.
 */
#include "platform/Clock.h"

#include <time.h>

#include <cerrno>

namespace velmar {

std::uint32_t GetTickCount()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // The cut to 32 bits wraps to 0 after about 49.7 days.
    return static_cast<std::uint32_t>(ms);
}

std::uint64_t MonotonicNanos()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

void SleepMs(std::uint32_t milliseconds)
{
    timespec ts{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted sleep stores the remaining time in ts, so the next round sleeps only the
    // rest.
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

}  // namespace velmar
