#pragma once

#include <algorithm>
#include <cstdint>

namespace velmar::sinkgate {

// Buffer sizes in frames. The limits do not depend on the rate, because the
// player asks for the sizes before it sets the rate.
inline constexpr std::int32_t kMinBufferFrames = 64;
inline constexpr std::int32_t kMaxBufferFrames = 32768;
inline constexpr std::int32_t kBufferGranularity = 32;
// A sound server is fed ahead by this much at least, so that a busy machine
// does not make it play silence in the middle of the music.
inline constexpr std::int64_t kQueueTargetMs = 200;

// About 50 ms, rounded up to the granularity, within the limits: each half
// costs a wake-up and a write whatever its length, and four of them stay
// queued at the server anyway.
constexpr std::int32_t PreferredBufferFrames(double rate)
{
    const auto frames = static_cast<std::int64_t>(rate / 20.0);
    const std::int64_t rounded =
        (frames + kBufferGranularity - 1) / kBufferGranularity * kBufferGranularity;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(rounded, kMinBufferFrames, kMaxBufferFrames));
}

// Buffer halves kept queued at the server: at least four, and at least the
// target time.
constexpr std::int64_t PeriodsQueued(std::int32_t bufferFrames, double rate)
{
    if (bufferFrames <= 0)
        return 4;
    const auto target = static_cast<std::int64_t>(rate * kQueueTargetMs / 1000.0);
    return std::max<std::int64_t>(4, (target + bufferFrames - 1) / bufferFrames);
}

}  // namespace velmar::sinkgate
