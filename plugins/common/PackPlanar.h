#pragma once

// Interleaves per-channel integer samples into the little-endian container.
// Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmar {

// Samples [first, first + count) of every plane, each shifted left by
// `shift` (to fill the container from the top) and stored in
// `containerBytes` (2, 3 or 4) little-endian bytes, channel after channel.
void PackPlanar(std::span<const std::int32_t* const> planes, std::size_t first, std::size_t count,
                unsigned shift, unsigned containerBytes, std::uint8_t* out);

}  // namespace velmar
