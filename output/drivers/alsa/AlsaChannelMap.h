#pragma once

// Where the host's channels go in an ALSA device frame: pure, no ALSA calls.

#include <span>
#include <vector>

namespace velmar {

// The ALSA channel position (SND_CHMAP_*) of each of the first `channels`
// outputs in the standard order (SpeakerLayout.h); empty when the count has
// no standard layout (one channel, more than eight).
std::vector<unsigned> StandardAlsaPositions(unsigned channels);

// The device slot of each of the host's `hostChannels` outputs, given the
// position of each slot of the device frame as the device reports it
// (SND_CHMAP_*, the phase bit cleared; empty when it reports none). Each
// channel goes to the slot of its speaker; where the device lacks one of the
// speakers, names one twice, or reports nothing, channel c goes to slot c.
std::vector<unsigned> AlsaChannelSlots(unsigned hostChannels,
                                       std::span<const unsigned> devicePositions);

// Whether a device frame of those positions has a slot, once each, for every
// speaker of the host's outputs (false for a count without a standard layout).
bool HoldsEverySpeaker(unsigned hostChannels, std::span<const unsigned> devicePositions);

}  // namespace velmar
