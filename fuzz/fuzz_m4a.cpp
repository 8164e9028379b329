// The M4A reader over a fuzzer's image, driven as the host drives it:
// open, format and tags, then reads from the start, the middle and the end.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzRange.h"
#include "plugins/common/CPlugin_PCM.h"
#include "plugins/m4a/CM4aReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // One plug-in object serves every range below, so whatever state a read leaves is there for
    // the next seek.
    std::unique_ptr<velmar::CPlayerPluginIF> plugin(velmar::MakePcmPlugin<velmar::CM4aReader>());
    plugin->Init(&velmar::kPluginInterfaceId);
    plugin->SetOutputMode(velmar::kOutputNative);
    if (plugin->OpenMemory(data, static_cast<std::int64_t>(size)) != velmar::kPluginOk)
        return 0;
    std::uint8_t title[512], artist[512], te = 0, ae = 0;
    plugin->GetTags(title, sizeof title, &te, artist, sizeof artist, &ae);
    velmar::WAVEFORMATEX format{};
    plugin->GetFormat(&format);
    std::uint32_t bytes = 0;
    plugin->GetDataSize(&bytes);
    std::int32_t total = 0;
    if (plugin->GetTotalSamples(&total) != velmar::kPluginOk)
        return 0;
    // A total of 10000 gives 0, 4096, 5000, 9999, 0; the last entry seeks back to the start after
    // a read at the very end.
    const std::int32_t starts[] = {0, 4096, total / 2, total > 0 ? total - 1 : 0, 0};
    for (std::int32_t first : starts) {
        // The range end is inclusive: from 0 it is frame 5000. A refused range only skips to the
        // next start.
        if (plugin->SetRange(first, velmar::fuzz::RangeLast(first, 5001)) != velmar::kPluginOk)
            continue;
        std::uint8_t* out = nullptr;
        std::int32_t outBytes = 0;
        if (plugin->ReadData(&out, &outBytes) == velmar::kPluginOk && outBytes > 0) {
            // Reading the first and last byte exposes a buffer shorter than outBytes; volatile
            // keeps the compiler from dropping the access.
            volatile std::uint8_t sink = out[0] ^ out[outBytes - 1];
            (void)sink;
        }
        plugin->ReleaseData();
    }
    return 0;
}
