#pragma once

// The test DACs of the ALSA driver's tests: a private ALSA configuration that
// includes the system's and adds PCMs of our test plugin, the file plugin over
// null, and lists them for the player.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmar::test {

// The folder where the test PCMs record what they were given.
std::filesystem::path AlsaRecordFolder();
// Points ALSA at the private configuration; once per process, before any
// ALSA call.
void UseTestAlsaConfiguration();
std::vector<std::uint8_t> ReadRecording(const std::string& file);

}  // namespace velmar::test
