#pragma once

// Drives one PCM reader over a fuzzer's image the way the host does, with
// seeks forward and back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "fuzz/FuzzRange.h"
#include "plugins/common/CPlugin_PCM.h"

namespace velmar::fuzz {

// Any plug-in object, in native output mode.
inline void ExercisePlugin(CPlayerPluginIF& plugin, const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    plugin.Init(&kPluginInterfaceId);
    plugin.SetOutputMode(kOutputNative);
    if (plugin.OpenMemory(data, static_cast<std::int64_t>(size)) != kPluginOk)
        return;
    std::uint32_t bytes = 0;
    plugin.GetDataSize(&bytes);
    std::uint8_t title[514], artist[514], te = 0, ae = 0;
    plugin.GetTags(title, 512, &te, artist, 512, &ae);
    const PluginMetadata* table = nullptr;
    plugin.GetMetadata(&table);
    WAVEFORMATEX format{};
    plugin.GetFormat(&format);
    std::int32_t total = 0;
    if (plugin.GetTotalSamples(&total) != kPluginOk)
        return;
    const std::int32_t starts[] = {0, 3000, 1, total / 2, total > 0 ? total - 1 : 0, 0};
    for (std::int32_t first : starts) {
        if (plugin.SetRange(first, RangeLast(first, 3000)) != kPluginOk)
            continue;
        std::uint8_t* out = nullptr;
        std::int32_t outBytes = 0;
        if (plugin.ReadData(&out, &outBytes) == kPluginOk && outBytes > 0) {
            // Touch both ends so that a short buffer shows up.
            volatile std::uint8_t sink = out[0] ^ out[outBytes - 1];
            (void)sink;
        }
        plugin.ReleaseData();
    }
}

inline void ExercisePcmReader(std::unique_ptr<CPcmReader> reader, const std::uint8_t* data,
                              std::size_t size)
{
    CPlugin_PCM plugin(std::move(reader));
    ExercisePlugin(plugin, data, size);
}

template <class Reader>
void ExercisePcmPlugin(const std::uint8_t* data, std::size_t size)
{
    ExercisePcmReader(std::make_unique<Reader>(), data, size);
}

}  // namespace velmar::fuzz
