#pragma once

#include <cstdint>
#include <string>

namespace velmar {

// The settings the engine reads, as the configuration holds them. A plain
// value: whoever holds one reads it on its own thread.
struct TkEngineSettings {
    std::u16string device;  // output device name; empty blocks playback
    bool mp3Gapless = false;
    std::int32_t thrGapless = -45;  // dB
    std::int32_t decodeMode = 0;    // 0 DSD over PCM, 1 DSD Native, 2 DSD to PCM
    std::int32_t ramMode = 0;       // 0 Normal, 1 Expand to RAM
    std::int32_t bufferMs = 0;      // device buffer half in ms; 0 the driver's choice
};

}  // namespace velmar
