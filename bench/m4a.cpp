// M4A decoding through the plug-in source (the delivered module, as the
// player reads it) side by side with the library's own command-line tool
// decoding the same file to nothing, both on one core and counted in CPU time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "SideBySide.h"
#include "platform/CModule.h"
#include "platform/TextConvert.h"
#include "sources/CMusicData.h"
#include "sources/CPluginCtrl.h"
#include "sources/MusicDataFactory.h"

namespace {

namespace fs = std::filesystem;

class CBenchFiles {
public:
    CBenchFiles()
    {
        char pattern[] = "/tmp/velmar-bench-m4a-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        dir_ = pattern;
        const std::string d = dir_.string();
        ok_ = Run("sox -R -D -n -r 96000 -c 2 -b 24 '" + d +
                  "/hires.wav' synth 600 pinknoise vol 0.3 synth 600 sine mix 200-4000 vol 0.5") &&
              Run("ffmpeg -nostdin -y -v error -i '" + d + "/hires.wav' -c:a alac '" + d +
                  "/hires.m4a'") &&
              Run("sox -R -D -n -r 44100 -c 2 -b 16 '" + d +
                  "/cd.wav' synth 300 pinknoise vol 0.3 synth 300 sine mix 200-4000 vol 0.5") &&
              Run("ffmpeg -nostdin -y -v error -i '" + d + "/cd.wav' -c:a aac -b:a 256k '" + d +
                  "/cd.m4a'");
        fs::remove(dir_ / "hires.wav");
        fs::remove(dir_ / "cd.wav");
    }
    ~CBenchFiles()
    {
        std::error_code ec;
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
    }
    bool ok() const { return ok_; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    static bool Run(const std::string& c)
    {
        return std::system((c + " >/dev/null 2>&1").c_str()) == 0;
    }
    fs::path dir_;
    bool ok_ = false;
};

CBenchFiles& Files()
{
    static CBenchFiles files;
    return files;
}

void SideBySide(benchmark::State& state, const char* name)
{
    if (!Files().ok()) {
        state.SkipWithError("sox or ffmpeg could not make the files");
        return;
    }
    // One core for both sides.
    velmar::bench::PinToCoreZero();
    auto plugins = std::make_shared<velmar::CPluginCtrl>();
    plugins->LoadPluginsFrom(velmar::ModuleFolder() / "Plugin");
    const fs::path file = Files() / name;
    double ours = 0;
    double theirs = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const double t0 = velmar::bench::SelfCpuSeconds();
        bytes = velmar::bench::ReadThroughSource(plugins, file);
        const double t1 = velmar::bench::SelfCpuSeconds();
        const double c0 = velmar::bench::ChildCpuSeconds();
        const int rc = std::system(("taskset -c 0 ffmpeg -nostdin -v error -threads 1 -i '" +
                                    file.string() + "' -f null - >/dev/null 2>&1")
                                       .c_str());
        const double c1 = velmar::bench::ChildCpuSeconds();
        if (rc != 0 || bytes == 0) {
            state.SkipWithError("decoding failed");
            return;
        }
        ours += t1 - t0;
        theirs += c1 - c0;
        state.SetIterationTime(t1 - t0);
    }
    state.counters["our_cpu_s"] = ours / state.iterations();
    state.counters["ffmpeg_cpu_s"] = theirs / state.iterations();
    // Above 1: we decode faster than the tool.
    state.counters["speed_vs_ffmpeg"] = theirs / ours;
    state.counters["MB"] = bytes / 1e6;
}

void BM_Alac_96k24_10min(benchmark::State& state)
{
    SideBySide(state, "hires.m4a");
}
void BM_Aac_256k_5min(benchmark::State& state)
{
    SideBySide(state, "cd.m4a");
}

BENCHMARK(BM_Alac_96k24_10min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Aac_256k_5min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
