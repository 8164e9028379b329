#pragma once

// What the plug-in benchmarks share: the delivered plug-in modules loaded
// once, and a whole file read through the host's plug-in source as the
// player reads it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "sources/CMusicDataPlugin.h"
#include "sources/CPluginCtrl.h"

namespace velmar::bench {

// The modules of build/bin/Plugin, loaded on first use.
inline std::shared_ptr<CPluginCtrl> Plugins()
{
    static std::shared_ptr<CPluginCtrl> ctrl = [] {
        auto c = std::make_shared<CPluginCtrl>();
        c->LoadPlugins();
        return c;
    }();
    return ctrl;
}

// Reads the whole file through CMusicDataPlugin once per iteration and sets
// the counter "delivered_MB" per read; false (the state skipped with an
// error) when the file cannot be opened.
inline bool ReadWholeThroughSource(benchmark::State& state, const std::filesystem::path& path)
{
    auto plugins = Plugins();
    std::uint64_t delivered = 0;
    for (auto _ : state) {
        CMusicDataPlugin source(plugins, path.u16string());
        OpenParams params;
        params.path = path.u16string();
        if (source.Open(params) != SourceResult::Ok) {
            state.SkipWithError("the plug-in cannot open the file (is build/bin/Plugin there?)");
            return false;
        }
        TrackInfo info;
        source.GetTrackInfo(0, &info);
        source.SetPlayRange(0, info.endFrame, 0);
        for (;;) {
            void* buffer = nullptr;
            std::uint32_t bytes = 0;
            if (source.ReadBlock(&buffer, &bytes) != SourceResult::Ok)
                break;
            delivered += bytes;
            benchmark::DoNotOptimize(buffer);
            source.FreeBuffer(buffer);
        }
    }
    state.counters["delivered_MB"] = double(delivered) / double(state.iterations()) / 1e6;
    return true;
}

}  // namespace velmar::bench
