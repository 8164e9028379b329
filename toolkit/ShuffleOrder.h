#pragma once

#include <cstdint>
#include <span>

namespace velmar {

// Fills order (n places) with a random permutation of 0 .. n-1 drawn from
// the 32-bit Mersenne Twister seeded with seed. keep (when not negative) takes
// place 0; every other index i in turn jumps ahead by draw mod n from the last
// place filled and walks back (wrapping at the front) to the first free place.
// The walk uses a find-free structure, so a whole order costs about n steps.
void BuildShuffleOrder(std::span<std::int32_t> order, std::int32_t keep, std::uint32_t seed);

}  // namespace velmar
