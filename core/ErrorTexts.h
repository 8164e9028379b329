#pragma once

#include <cstdint>
#include <string>

namespace velmar {

// Texts for the error window, built from the engine's string table.
// Source and toolkit codes: 0 and -1200 (end of data) give an empty text.
std::u16string ErrorTextForCode(std::int32_t code, const std::u16string& path);
std::u16string DeviceUnavailableText(const std::u16string& device);
// The rate's fraction is dropped.
std::u16string UnsupportedFormatText(const std::u16string& device, bool dsd, double sampleRate);
std::u16string DeviceErrorText(std::int32_t driverCode);
// The output stopped under a running playback (a lost server, an unplugged DAC).
std::u16string DeviceStoppedText(const std::u16string& device);

}  // namespace velmar
