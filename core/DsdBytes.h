#pragma once

// Byte values of DSD that the sources, the renderer, the drivers and the
// plug-ins share. Constants only: a plug-in includes this without linking
// the engine.

#include <cstdint>

namespace velmar {

// DSD silence, the idle pattern, earliest bit in the most significant place.
inline constexpr std::uint8_t kDsdIdleByte = 0x96;
// The same pattern with the earliest bit in the least significant place.
inline constexpr std::uint8_t kDsdIdleByteLsbFirst = 0x69;
// The byte a DSD over PCM DAC is kept busy with between data.
inline constexpr std::uint8_t kDopIdleByte = 0x69;

// Markers of DSD over PCM words, alternating word by word; the first word
// group of each read carries the first.
inline constexpr std::uint8_t kDopMarkerFirst = 0x05;
inline constexpr std::uint8_t kDopMarkerSecond = 0xFA;

static_assert(kDopMarkerSecond == static_cast<std::uint8_t>(~kDopMarkerFirst));

}  // namespace velmar
