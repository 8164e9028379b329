#pragma once

#include <cstdint>
#include <limits>

namespace velmar::fuzz {

// The last frame of a read of `frames` frames from `first`, held at the
// largest frame number: a claimed total near 2^31 must not overflow the
// harness's own arithmetic before the reader sees the range.
constexpr std::int32_t RangeLast(std::int32_t first, std::int32_t frames)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    return first > kMax - (frames - 1) ? kMax : first + (frames - 1);
}

static_assert(RangeLast(0, 3000) == 2999);
static_assert(RangeLast(std::numeric_limits<std::int32_t>::max() - 10, 3000) ==
              std::numeric_limits<std::int32_t>::max());

}  // namespace velmar::fuzz
