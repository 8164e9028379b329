// The WavPack, Opus, Ogg Vorbis and libav readers through the plug-in source
// (the delivered modules, as the player reads them) side by side with each
// format's reference decoder on the same file, both on one core and counted
// in CPU time. Above 1, "speed_vs_tool" means we decode faster than the tool.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CBenchInputs.h"
#include "SideBySide.h"

namespace {

namespace fs = std::filesystem;

// Compares the player's decoding speed with command-line decoders on generated five-minute files.
// The first benchmark to run makes all inputs through a function-local static, and the later ones
// share them. Each benchmark passes a file name to SideBySide, which picks the matching tool
// command by extension and hands both to MeasureBesideTool. If the inputs could not be made, each
// benchmark reports an error and measures nothing.
const velmar::bench::CBenchInputs& Files()
{
    static const velmar::bench::CBenchInputs files(
        "bench-readers",
        [](const std::string& d) {
            using velmar::bench::RunQuiet;
            // Ends inside an open single quote, so whatever is appended must begin with the file
            // name and its closing quote.
            const std::string ff = "ffmpeg -nostdin -y -v error -i '" + d + "/";
            // The two WAV files come first because the encoders below read them, and the chain
            // stops at the first command that fails. With -R sox makes the same noise on every
            // run. This file holds 300 * 96000 * 6 = 172800000 bytes of samples.
            return RunQuiet("sox -R -D -n -r 96000 -c 2 -b 24 '" + d +
                            "/hires.wav' synth 300 pinknoise vol 0.3 synth 300 sine mix 200-4000 "
                            "vol 0.5") &&
                   RunQuiet("sox -R -D -n -r 48000 -c 2 -b 16 '" + d +
                            "/cd.wav' synth 300 pinknoise vol 0.3 synth 300 sine mix 200-4000 vol "
                            "0.5") &&
                   RunQuiet("wavpack -q -y '" + d + "/hires.wav' -o '" + d + "/hires.wv'") &&
                   RunQuiet(ff + "hires.wav' -c:a tta '" + d + "/hires.tta'") &&
                   RunQuiet(ff + "hires.wav' -c:a flac '" + d + "/hires.mka'") &&
                   RunQuiet(ff + "hires.wav' -c:a alac '" + d + "/hires.caf'") &&
                   RunQuiet("opusenc --quiet '" + d + "/cd.wav' '" + d + "/cd.opus'") &&
                   RunQuiet("oggenc --quiet -o '" + d + "/cd.ogg' '" + d + "/cd.wav'");
        },
        {"hires.wav", "cd.wav"});
    return files;
}

// The reference decoder's command line for a file, output thrown away.
std::string ToolFor(const fs::path& file)
{
    const std::string f = "'" + file.string() + "'";
    // The extension is compared exactly, in lower case with its dot, as the generated names are
    // written.
    const std::string ext = file.extension().string();
    if (ext == ".wv")
        return "wvunpack -q -y " + f + " -o - >/dev/null";
    if (ext == ".opus")
        return "opusdec --quiet --no-dither " + f + " - >/dev/null";
    if (ext == ".ogg")
        return "oggdec --quiet -o - " + f + " >/dev/null";
    // Taken for every other extension, here .tta, .mka and .caf. One thread keeps the tool on one
    // core like the reader.
    return "ffmpeg -nostdin -v error -threads 1 -i " + f + " -f null - >/dev/null";
}

void SideBySide(benchmark::State& state, const char* name)
{
    // Calling Files() here also makes the inputs on first use, before anything is measured.
    if (!Files().made()) {
        state.SkipWithError("sox or an encoder could not make the files");
        return;
    }
    const fs::path file = Files() / name;
    velmar::bench::MeasureBesideTool(state, file, ToolFor(file), "tool");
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

// With UseManualTime the reported time is the one handed to the state in each round, not the
// loop's own clock.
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
