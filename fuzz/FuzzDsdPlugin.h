/*
 * Opens the image in a fresh plug-in for each of two output modes, native and DSD over PCM, so no
 * state passes between them. Each pass queries sizes, tags and format, then reads short ranges
 * from several starts. Results only decide which calls follow; the output is not compared with
 * anything.
 */
#pragma once

// Drives one DSD reader over a fuzzer's image the way the host does.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "plugins/dsd/CPlugin_DSD.h"

namespace velmar::fuzz {

template <class Reader>
void ExerciseDsdPlugin(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    for (std::int32_t mode : {kOutputNative, kOutputDsdOverPcm}) {
        CPlugin_DSD plugin(std::make_unique<Reader>());
        plugin.Init(&kPluginInterfaceId);
        plugin.SetOutputMode(mode);
        // The result is not checked, so the queries below also run after a failed open.
        plugin.OpenMemory(data, static_cast<std::int64_t>(size));
        std::int32_t total = 0;
        std::uint32_t bytes = 0;
        plugin.GetDataSize(&bytes);
        std::uint8_t title[512], artist[512], te = 0, ae = 0;
        plugin.GetTags(title, sizeof title, &te, artist, sizeof artist, &ae);
        const PluginMetadata* table = nullptr;
        plugin.GetMetadata(&table);
        WAVEFORMATEX format{};
        plugin.GetFormat(&format);
        if (plugin.GetTotalSamples(&total) != kPluginOk)
            continue;
        // Starts may lie past the end: a total of 1 gives 0, 1, 2048, 0, 0.
        const std::int32_t starts[] = {0, 1, 2048, total / 2, total > 0 ? total - 1 : 0};
        for (std::int32_t first : starts) {
            if (plugin.SetRange(first, first + 3000) != kPluginOk)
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
}

}  // namespace velmar::fuzz
