#pragma once

// What the side-by-side decoder benchmarks share: CPU time of this thread
// and of finished child processes (the reference tools), one core for both,
// and a whole file read through the plug-in source as the player reads it.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/CModule.h"
#include "platform/TextConvert.h"
#include "sources/CMusicData.h"
#include "sources/CPluginCtrl.h"
#include "sources/MusicDataFactory.h"
#include "support/WholeTrackRead.h"

namespace velmar::bench {

namespace fs = std::filesystem;

inline void PinToCoreZero()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    ::sched_setaffinity(0, sizeof one, &one);
}

inline double ChildCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double SelfCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Reads the whole file through the plug-in source; the bytes delivered.
inline std::uint64_t ReadThroughSource(const std::shared_ptr<velmar::CPluginCtrl>& plugins,
                                       const fs::path& path)
{
    using namespace velmar;
    const std::u16string wide = Utf8ToUtf16(path.string());
    std::unique_ptr<CMusicData> source = CreateSourceForFile(wide, plugins);
    OpenParams params;
    params.path = wide;
    std::uint64_t total = 0;
    test::ReadWholeTrack(source.get(), params,
                         [&total](const void*, std::uint32_t bytes) { total += bytes; });
    return total;
}

// Each iteration reads the file through the delivered plug-ins and runs the
// reference tool's command line (its output thrown away) on core 0, both
// counted in CPU time: our_cpu_s, <tool>_cpu_s, and speed_vs_<tool>, above 1
// when we decode faster than the tool.
inline void MeasureBesideTool(benchmark::State& state, const fs::path& file,
                              const std::string& toolCommand, const std::string& tool)
{
    PinToCoreZero();
    auto plugins = std::make_shared<velmar::CPluginCtrl>();
    plugins->LoadPluginsFrom(velmar::ModuleFolder() / "Plugin");
    double ours = 0;
    double theirs = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const double t0 = SelfCpuSeconds();
        bytes = ReadThroughSource(plugins, file);
        const double t1 = SelfCpuSeconds();
        const double c0 = ChildCpuSeconds();
        const int rc = std::system(("taskset -c 0 " + toolCommand + " 2>/dev/null").c_str());
        const double c1 = ChildCpuSeconds();
        if (rc != 0 || bytes == 0) {
            state.SkipWithError("decoding failed");
            return;
        }
        ours += t1 - t0;
        theirs += c1 - c0;
        state.SetIterationTime(t1 - t0);
    }
    state.counters["our_cpu_s"] = ours / state.iterations();
    state.counters[tool + "_cpu_s"] = theirs / state.iterations();
    state.counters["speed_vs_" + tool] = theirs / ours;
    state.counters["MB"] = bytes / 1e6;
}

}  // namespace velmar::bench
