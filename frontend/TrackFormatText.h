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

// "44.1 kHz", "96 kHz", "11.025 kHz".
std::string RateText(std::uint32_t hz);

// The depth of the samples as delivered: "24-bit" for PCM, the DSD rate as
// a multiple of 44.1 kHz for DSD ("DSD128"; "DSD64 (48 kHz)" for the other
// family, "DSD <n> Hz" for any other rate).
std::string DepthText(const TrackInfo& track);

// "FLAC 96 kHz 24-bit", "DSF DSD128".
std::string FormatName(const TrackInfo& track);

// How the track goes to the device: "PCM" for PCM tracks; for DSD the
// transport of the decode mode (0 DSD over PCM, 1 DSD Native, 2 DSD to PCM).
const char* TransportName(const TrackInfo& track, std::int32_t decodeMode);

// "mono", "stereo", "6 ch".
std::string ChannelsText(std::uint32_t channels);

// What is heard, in UTF-8 for the player's face: the type, the rate and bit
// depth or the DSD rate with its transport, and the channels: "FLAC · 96 kHz
// · 24 bit · stereo", "DSF · DSD128 · native · stereo", "DSF · DSD64 · DoP ·
// stereo", "DSF · DSD64 → 176.4 kHz PCM · stereo" (decode modes as above).
std::string HeardFormatText(const TrackInfo& track, std::int32_t decodeMode);

}  // namespace velmar
