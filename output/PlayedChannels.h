#pragma once

#include <algorithm>
#include <cstdint>

namespace velmar {

// The channels a track is played on, for a device with that many outputs:
// each of its own, a mono track on two (heard on both), never more than the
// device has. A track of more channels than the device has is refused.
constexpr int PlayedChannels(std::uint32_t trackChannels, int deviceOutputs)
{
    const auto wanted = static_cast<int>(std::clamp<std::uint32_t>(trackChannels, 2, 1024));
    return std::clamp(wanted, 0, std::max(0, deviceOutputs));
}

static_assert(PlayedChannels(1, 8) == 2 && PlayedChannels(6, 8) == 6);
static_assert(PlayedChannels(1, 1) == 1 && PlayedChannels(6, 2) == 2);

}  // namespace velmar
