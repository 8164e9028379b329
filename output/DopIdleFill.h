#pragma once

// Pure: DSD over PCM idle words for the part of a device buffer that holds no
// data, so that a DSD over PCM DAC stays in DSD mode until the device stops.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/DsdBytes.h"

namespace velmar {

// Fills the 32-bit little-endian words of buffer from byte offset `filled`
// (rounded up to a whole word) to the end with idle words whose markers
// alternate. The first idle word continues the marker phase of the data word
// before it, or, when there is none, starts with the marker nextSecond names
// (true: 0xFA). Answers whether the word after the buffer carries 0xFA.
bool FillDopIdle(std::span<std::uint8_t> buffer, std::size_t filled, bool nextSecond);

}  // namespace velmar
