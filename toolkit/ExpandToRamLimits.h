#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/MemoryStatus.h"

namespace velmar {

inline constexpr std::uint64_t kMaxTrackInMemory = 3758096384ull;  // 3.5 GiB
inline constexpr std::uint64_t kSystemReserve = 367001600ull;      // 350 MiB
inline constexpr std::uint64_t kLowMemory = 209715200ull;          // 200 MiB
inline constexpr std::uint64_t kFourGiB = 4294967296ull;

// Whether a track of this many bytes may not be read whole into memory.
constexpr bool TrackTooLargeForMemory(std::uint64_t total, const MemoryStatus& m)
{
    const double available = static_cast<double>(std::min(m.availablePhysical, kFourGiB));
    return total > kMaxTrackInMemory || available * 1.2 < static_cast<double>(total) ||
           static_cast<double>(m.totalPhysical) * 0.9 < static_cast<double>(total) ||
           total > std::max(m.totalPhysical, kSystemReserve) - kSystemReserve;
}

// Whether reading on would leave the system too little.
constexpr bool MemoryRunningLow(const MemoryStatus& m)
{
    return m.availablePhysical < kLowMemory;
}

}  // namespace velmar
