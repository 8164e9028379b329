#pragma once

#include <cstdint>
#include <span>

namespace velmar {

// Bytes looked at from a candidate position to confirm a first frame.
inline constexpr std::size_t kMp3SearchWindow = 16 * 1024;
// Bytes from the data start within which the first frame must begin.
inline constexpr std::uint64_t kMp3SearchRange = 1u << 20;

// True when the window (read at the candidate, no more than 16 KiB or the
// rest of the data) starts with a valid header whose following frame also
// has a valid header and ends inside the window.
bool QualifiesAsFirstFrame(std::span<const std::uint8_t> window);

}  // namespace velmar
