#pragma once

// How a front end names a track's format. Pure: no threads, no locks.

#include <cstdint>
#include <string>

#include "core/TrackInfo.h"

namespace velmar {

// The rate of the track as heard: for PCM the sample rate; a DSD source
// counts words, so its bit-stream rate is the word rate times the DSD bits a
// word carries (32 native, 16 over PCM).
std::uint32_t DisplayRate(const TrackInfo& track);

// "WAVE 44100 Hz", "DSF 2822400 Hz".
std::string FormatName(const TrackInfo& track);

// How the track goes to the device: "PCM" for PCM tracks; for DSD the
// transport of the decode mode (0 DSD over PCM, 1 DSD Native, 2 DSD to PCM).
const char* TransportName(const TrackInfo& track, std::int32_t decodeMode);

}  // namespace velmar
