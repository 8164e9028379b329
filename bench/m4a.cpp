// M4A decoding through the plug-in source (the delivered module, as the
// player reads it) side by side with the library's own command-line tool
// decoding the same file to nothing, both on one core and counted in CPU time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CBenchInputs.h"
#include "SideBySide.h"

namespace {

namespace fs = std::filesystem;

const velmar::bench::CBenchInputs& Files()
{
    static const velmar::bench::CBenchInputs files(
        "bench-m4a",
        [](const std::string& d) {
            using velmar::bench::RunQuiet;
            return RunQuiet("sox -R -D -n -r 96000 -c 2 -b 24 '" + d +
                            "/hires.wav' synth 600 pinknoise vol 0.3 synth 600 sine mix 200-4000 "
                            "vol 0.5") &&
                   RunQuiet("ffmpeg -nostdin -y -v error -i '" + d + "/hires.wav' -c:a alac '" + d +
                            "/hires.m4a'") &&
                   RunQuiet("sox -R -D -n -r 44100 -c 2 -b 16 '" + d +
                            "/cd.wav' synth 300 pinknoise vol 0.3 synth 300 sine mix 200-4000 vol "
                            "0.5") &&
                   RunQuiet("ffmpeg -nostdin -y -v error -i '" + d +
                            "/cd.wav' -c:a aac -b:a 256k '" + d + "/cd.m4a'");
        },
        {"hires.wav", "cd.wav"});
    return files;
}

void SideBySide(benchmark::State& state, const char* name)
{
    if (!Files().made()) {
        state.SkipWithError("sox or ffmpeg could not make the files");
        return;
    }
    const fs::path file = Files() / name;
    velmar::bench::MeasureBesideTool(
        state, file,
        "ffmpeg -nostdin -v error -threads 1 -i '" + file.string() + "' -f null - >/dev/null",
        "ffmpeg");
}
void BM_Alac_96k24_10min(benchmark::State& state)
{
    SideBySide(state, "hires.m4a");
}
void BM_Aac_256k_5min(benchmark::State& state)
{
    SideBySide(state, "cd.m4a");
}

// UseManualTime makes the library take the value passed to SetIterationTime instead of its own
// clock.
BENCHMARK(BM_Alac_96k24_10min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Aac_256k_5min)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
