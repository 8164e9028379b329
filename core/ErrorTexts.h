#pragma once

#include <cstdint>
#include <string>

#include "core/SourceResult.h"
#include "core/TrackDamage.h"

namespace velmar {

// Texts for the error window, built from the engine's string table.
// Ok and EndOfData give an empty text.
std::u16string ErrorText(SourceResult result, const std::u16string& path);
// The same for a result held as its number; a number that names no result
// gives the unknown-error text with the number.
std::u16string ErrorTextForCode(std::int32_t code, const std::u16string& path);
std::u16string DeviceUnavailableText(const std::u16string& device);
// The rate's fraction is dropped.
std::u16string UnsupportedFormatText(const std::u16string& device, bool dsd, double sampleRate);
// A track of more channels than the device has.
std::u16string TooFewChannelsText(const std::u16string& device, int deviceChannels,
                                  int sourceChannels);
std::u16string DeviceErrorText(std::int32_t driverCode);
// The output stopped under a running playback (a lost server, an unplugged DAC).
std::u16string DeviceStoppedText(const std::u16string& device);
// One line for what reading a track met (damage, an early end, a format
// change, more data than claimed), in that order of weight; empty when it met nothing.
std::u16string DamageText(const TrackDamage& damage, const std::u16string& path);
// "1:23", "1:02:03": a position of `frames` at `rate`, rounded down to the second.
std::u16string PlayTimeText(std::uint64_t frames, std::uint32_t rate);
// The output failed under a running playback, or at its start, for a reason
// the device named (a full disk under a capture file).
std::u16string DeviceFailedText(const std::u16string& device, const std::u16string& reason);

}  // namespace velmar
