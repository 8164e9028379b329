// The WavPack, Opus, Ogg Vorbis and libav readers through the plug-in source
// (the delivered modules, as the player reads them) side by side with each
// format's reference decoder on the same file, both on one core and counted
// in CPU time. Above 1, "speed_vs_tool" means we decode faster than the tool.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "SideBySide.h"
#include "platform/CModule.h"

namespace {

namespace fs = std::filesystem;

class CBenchFiles {
public:
    CBenchFiles()
    {
        char pattern[] = "/tmp/velmar-bench-readers-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        dir_ = pattern;
        const std::string d = dir_.string();
        const std::string ff = "ffmpeg -nostdin -y -v error -i '" + d + "/";
        ok_ = Run("sox -R -D -n -r 96000 -c 2 -b 24 '" + d +
                  "/hires.wav' synth 300 pinknoise vol 0.3 synth 300 sine mix 200-4000 vol 0.5") &&
              Run("sox -R -D -n -r 48000 -c 2 -b 16 '" + d +
                  "/cd.wav' synth 300 pinknoise vol 0.3 synth 300 sine mix 200-4000 vol 0.5") &&
              Run("wavpack -q -y '" + d + "/hires.wav' -o '" + d + "/hires.wv'") &&
              Run(ff + "hires.wav' -c:a tta '" + d + "/hires.tta'") &&
              Run(ff + "hires.wav' -c:a flac '" + d + "/hires.mka'") &&
              Run(ff + "hires.wav' -c:a alac '" + d + "/hires.caf'") &&
              Run("opusenc --quiet '" + d + "/cd.wav' '" + d + "/cd.opus'") &&
              Run("oggenc --quiet -o '" + d + "/cd.ogg' '" + d + "/cd.wav'");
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

// The reference decoder's command line for a file, output thrown away.
std::string ToolFor(const fs::path& file)
{
    const std::string f = "'" + file.string() + "'";
    const std::string ext = file.extension().string();
    if (ext == ".wv")
        return "wvunpack -q -y " + f + " -o - >/dev/null";
    if (ext == ".opus")
        return "opusdec --quiet --no-dither " + f + " - >/dev/null";
    if (ext == ".ogg")
        return "oggdec --quiet -o - " + f + " >/dev/null";
    return "ffmpeg -nostdin -v error -threads 1 -i " + f + " -f null - >/dev/null";
}

void SideBySide(benchmark::State& state, const char* name)
{
    using namespace velmar::bench;
    if (!Files().ok()) {
        state.SkipWithError("sox or an encoder could not make the files");
        return;
    }
    PinToCoreZero();
    auto plugins = std::make_shared<velmar::CPluginCtrl>();
    plugins->LoadPluginsFrom(velmar::ModuleFolder() / "Plugin");
    const fs::path file = Files() / name;
    double ours = 0;
    double theirs = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const double t0 = SelfCpuSeconds();
        bytes = ReadThroughSource(plugins, file);
        const double t1 = SelfCpuSeconds();
        const double c0 = ChildCpuSeconds();
        const int rc = std::system(("taskset -c 0 " + ToolFor(file) + " 2>/dev/null").c_str());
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
    state.counters["tool_cpu_s"] = theirs / state.iterations();
    state.counters["speed_vs_tool"] = theirs / ours;
    state.counters["MB"] = bytes / 1e6;
}

void BM_WavPack_96k24_5min(benchmark::State& state)
{
    SideBySide(state, "hires.wv");
}
void BM_Tta_96k24_5min(benchmark::State& state)
{
    SideBySide(state, "hires.tta");
}
void BM_FlacInMatroska_96k24_5min(benchmark::State& state)
{
    SideBySide(state, "hires.mka");
}
void BM_AlacInCaf_96k24_5min(benchmark::State& state)
{
    SideBySide(state, "hires.caf");
}
void BM_Opus_5min(benchmark::State& state)
{
    SideBySide(state, "cd.opus");
}
void BM_Vorbis_5min(benchmark::State& state)
{
    SideBySide(state, "cd.ogg");
}

BENCHMARK(BM_WavPack_96k24_5min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Tta_96k24_5min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FlacInMatroska_96k24_5min)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_AlacInCaf_96k24_5min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Opus_5min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vorbis_5min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
