#pragma once

// Pure: the device buffer size (samples of one buffer half) for a wanted
// duration, within what the driver reports.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmar {

// Shortest and longest buffer a user may ask for.
inline constexpr std::int32_t kMinBufferMs = 2;
inline constexpr std::int32_t kMaxBufferMs = 500;

// bufferMs 0 (or less) keeps the driver's preferred size. Otherwise the size
// nearest to rate * bufferMs / 1000 that is a multiple of the granularity
// (granularity -1: a power of two, as ASIO drivers announce it), clamped to
// [minSize, maxSize].
constexpr long ChooseBufferSize(double rate, std::int32_t bufferMs, long minSize, long maxSize,
                                long preferred, long granularity)
{
    if (bufferMs <= 0 || rate <= 0 || minSize <= 0 || maxSize < minSize)
        return preferred;
    const double ms = std::clamp(bufferMs, kMinBufferMs, kMaxBufferMs);
    double wanted = rate * ms / 1000.0;
    long size;
    if (granularity == -1) {
        long power = 1;
        while (power < long(wanted) && power < maxSize)
            power *= 2;
        // The nearer of the two powers around the wanted size.
        size =
            (power > 1 && double(power) - wanted > wanted - double(power / 2)) ? power / 2 : power;
    } else {
        const long step = granularity > 0 ? granularity : 1;
        size = static_cast<long>(wanted / double(step) + 0.5) * step;
    }
    size = std::clamp(size, minSize, maxSize);
    if (granularity > 1 && size % granularity != 0)
        size = std::max(minSize, size - size % granularity);
    return size;
}

}  // namespace velmar
