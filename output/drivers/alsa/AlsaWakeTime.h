#pragma once

// When the device will have room for the next period: pure, no ALSA calls.

#include <cstdint>

namespace velmar {

// The rate the device plays at, in samples a second: the host's `nominal`
// rate, or the faster one it was seen to play at (`samples` played in
// `nanos`). Never slower than nominal, so a wait computed from it ends early
// rather than late on a device whose clock runs fast or whose position moves
// in steps.
double PlayingRate(double nominal, std::uint64_t samples, std::uint64_t nanos);

// Milliseconds to sleep until `missingFrames` more frames have been played at
// `rate` samples a second (`samplesPerFrame` samples each), rounded up and
// with a millisecond to spare; 0 when nothing is missing or the rate is
// unknown.
int WaitForRoomMs(std::uint64_t missingFrames, unsigned samplesPerFrame, double rate);

}  // namespace velmar
