// Whole processes side by side: velmar-play rendering a file through the
// capture device paced by the data, against sox and mpg123 writing the same
// music to a WAV file. The input files are made once per run (sox, lame).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CBenchFolder.h"

namespace {

namespace fs = std::filesystem;

// The run's files, removed when the program ends.
const fs::path& Root()
{
    return velmar::bench::PlayerRoot("render");
}

using velmar::bench::RunQuiet;

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Ten minutes of 96 kHz 24-bit stereo.
const fs::path& Wav96()
{
    static const fs::path path = [] {
        const fs::path p = Root() / "ten-minutes-96-24.wav";
        if (!RunQuiet("sox -n -r 96000 -b 24 -c 2 " + Quoted(p) +
                      " synth 600 sine 220:880 sine 330:990 gain -6"))
            std::abort();
        return p;
    }();
    return path;
}

// Five minutes of 44.1 kHz stereo at 320 kbit/s.
const fs::path& Mp3()
{
    static const fs::path path = [] {
        const fs::path wav = Root() / "five-minutes.wav";
        const fs::path p = Root() / "five-minutes-320.mp3";
        if (!RunQuiet("sox -n -r 44100 -b 16 -c 2 " + Quoted(wav) +
                      " synth 300 pinknoise sine 440 gain -9") ||
            !RunQuiet("lame --quiet -b 320 " + Quoted(wav) + " " + Quoted(p)))
            std::abort();
        fs::remove(wav);
        return p;
    }();
    return path;
}

void Repeat(benchmark::State& state, const std::string& command)
{
    for (auto _ : state) {
        if (!RunQuiet(command)) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
        state.PauseTiming();
        std::error_code ec;
        fs::remove(Root() / "out.wav", ec);
        fs::remove_all(Root() / "VELMAR", ec);
        state.ResumeTiming();
    }
}

std::string Player(const fs::path& input)
{
    return std::string("'") + VELMAR_PLAY_BIN + "' --device 'File capture (unpaced)' --quiet " +
           Quoted(input);
}

void BM_Wav96_VelmarPlay(benchmark::State& state)
{
    Repeat(state, Player(Wav96()));
}

void BM_Wav96_Sox(benchmark::State& state)
{
    Repeat(state, "sox " + Quoted(Wav96()) + " -b 32 " + Quoted(Root() / "out.wav"));
}

void BM_Mp3_VelmarPlay(benchmark::State& state)
{
    Repeat(state, Player(Mp3()));
}

void BM_Mp3_Mpg123(benchmark::State& state)
{
    Repeat(state, "mpg123 -q -w " + Quoted(Root() / "out.wav") + " " + Quoted(Mp3()));
}

BENCHMARK(BM_Wav96_VelmarPlay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Wav96_Sox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Mp3_VelmarPlay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Mp3_Mpg123)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
