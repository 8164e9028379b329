// FLAC and AIFF reader throughput: a 10-minute 24-bit/96 kHz stereo file
// read whole through the plug-in source, next to the reference decoder
// (`flac -d -c` to /dev/null) and to `cat` of the AIFF file, and straight
// through a plug-in instance. The process pins
// itself to one core first, so the tools it starts share that one core.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PluginSourceReads.h"

namespace {

namespace fs = std::filesystem;
using namespace velmar;
using velmar::bench::Plugins;
using velmar::bench::ReadWholeThroughSource;

constexpr std::uint32_t kRate = 96000;
constexpr std::uint32_t kSeconds = 600;
// 57,600,000 frames, or 345,600,000 bytes at 6 bytes each.
constexpr std::uint64_t kFrames = std::uint64_t{kRate} * kSeconds;

// Creates the folder on the first call and returns the same path afterwards; the process id keeps
// parallel runs apart. main removes it at the end.
fs::path Folder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("velmar-bench-pcm-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// Writes the low bytes of v, least significant first, as WAV fields need.
void PutLe(std::ofstream& f, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        f.put(static_cast<char>(v >> (8 * i)));
}

// Two tones with noise in the lowest 12 bits, as 24-bit stereo WAV.
fs::path WriteWav()
{
    const fs::path path = Folder() / "long.wav";
    std::ofstream f(path, std::ios::binary);
    // Two channels of 3 bytes make 6 bytes per frame. The total is well below the 4 GiB that the
    // 32-bit size fields can hold; a longer file or a higher rate has to stay under that too.
    const std::uint64_t data = kFrames * 6;
    f.write("RIFF", 4);
    PutLe(f, 36 + data, 4);
    f.write("WAVEfmt ", 8);
    PutLe(f, 16, 4);
    PutLe(f, 1, 2);
    PutLe(f, 2, 2);
    PutLe(f, kRate, 4);
    PutLe(f, kRate * 6, 4);
    PutLe(f, 6, 2);
    PutLe(f, 24, 2);
    f.write("data", 4);
    PutLe(f, data, 4);
    std::vector<char> block;
    // State of a xorshift generator. It must not start at 0, because shifts and XORs of 0 give 0
    // forever; the fixed start makes the file identical in every run.
    std::uint32_t x = 1;
    for (std::uint64_t i = 0; i < kFrames; ++i) {
        for (int c = 0; c < 2; ++c) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // The first tone differs between the channels, 0.013 and 0.020 radians per frame, so
            // left and right are not copies of each other; the second is common to both.
            const double tone = std::sin(double(i) * (0.013 + 0.007 * c)) * 3000000.0 +
                                std::sin(double(i) * 0.0011) * 1500000.0;
            // The noise runs from -2048 to 2047, so a sample stays within about 4.5 million either
            // way. The 24-bit limit is 8,388,607, so storing only the low three bytes loses
            // nothing, and negative values come out in two's complement.
            const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(tone) +
                                                      static_cast<std::int32_t>(x % 4096) - 2048);
            block.push_back(static_cast<char>(v));
            block.push_back(static_cast<char>(v >> 8));
            block.push_back(static_cast<char>(v >> 16));
        }
        // Tested after both channels are added, so a write always ends on a whole frame: 174,763
        // frames, or 1,048,578 bytes, at a time.
        if (block.size() >= (1u << 20)) {
            f.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    // The last, partly filled block. The stream closes on return, so the data is in the file
    // before the encoder is started on it.
    f.write(block.data(), static_cast<std::streamsize>(block.size()));
    return path;
}

// Empty paths mean that the files could not be made.
struct Files {
    fs::path flac;
    fs::path aiff;
};

const Files& Fixtures()
{
    // Encodes the same WAV to both formats once, so the FLAC and AIFF figures are for identical
    // samples. If either tool fails, both paths are emptied, and the read helpers test for that
    // before they start.
    static const Files files = [] {
        const fs::path wav = WriteWav();
        Files out{Folder() / "long.flac", Folder() / "long.aiff"};
        const std::string q = "'";
        if (std::system(("flac -s -f -o " + q + out.flac.string() + q + " " + q + wav.string() + q)
                            .c_str()) != 0 ||
            std::system(
                ("sox " + q + wav.string() + q + " " + q + out.aiff.string() + q).c_str()) != 0)
            out = Files{};
        // Nothing reads the WAV after this point, and it takes about 346 MB.
        fs::remove(wav);
        return out;
    }();
    return files;
}

// Seconds of audio handled per second of wall time: 6 passes over the 600-second file in 3 seconds
// give 1200.
void Report(benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void ReadThroughSource(benchmark::State& state, const fs::path& path)
{
    if (path.empty()) {
        state.SkipWithError("flac or sox could not make the fixture");
        return;
    }
    // A failed read leaves without a rate, which would otherwise count audio that was never read.
    if (!ReadWholeThroughSource(state, path))
        return;
    Report(state);
}

// The same reads on a plug-in instance, without the host's copy of each block
// into fresh pages.
void ReadThroughPlugin(benchmark::State& state, const fs::path& path)
{
    if (path.empty()) {
        state.SkipWithError("flac or sox could not make the fixture");
        return;
    }
    auto plugins = Plugins();
    for (auto _ : state) {
        CPlayerPluginIF* plugin = plugins->FindForPath(path.u16string());
        std::int32_t total = 0;
        WAVEFORMATEX format{};
        // The order matters: the null test guards the calls behind it, and the length and format
        // can only be asked for once the file is open.
        if (plugin == nullptr || plugin->OpenFile(path.u16string().c_str()) != kPluginOk ||
            plugin->GetTotalSamples(&total) != kPluginOk ||
            plugin->GetFormat(&format) != kPluginOk) {
            state.SkipWithError("the plug-in cannot open the file (is build/bin/Plugin there?)");
            plugins->ReleaseInstance(plugin);
            return;
        }
        const std::int32_t second = static_cast<std::int32_t>(format.nSamplesPerSec);
        // Reads one second at a time, which makes 600 reads of 96,000 samples for this file.
        for (std::int32_t first = 0; first < total; first += second) {
            std::uint8_t* data = nullptr;
            std::int32_t bytes = 0;
            // Both ends of the range are inclusive, so the first read covers 0 to 95,999 and the
            // next starts at 96,000. The minimum keeps a shorter last read within the file.
            plugin->SetRange(first, std::min(first + second, total) - 1);
            if (plugin->ReadData(&data, &bytes) != kPluginOk || bytes == 0)
                break;
            benchmark::DoNotOptimize(data);
            // The data belongs to the plug-in, so it is given back before the next range is set,
            // and the instance itself goes back after each pass.
            plugin->ReleaseData();
        }
        plugins->ReleaseInstance(plugin);
    }
    Report(state);
}

// Times a whole shell command, process start included, and stops at the first one that returns an
// error.
void RunTool(benchmark::State& state, const std::string& command)
{
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
    Report(state);
}

void BM_FlacPluginSource(benchmark::State& state)
{
    ReadThroughSource(state, Fixtures().flac);
}

void BM_FlacReferenceDecoder(benchmark::State& state)
{
    RunTool(state, "flac -d -c -s '" + Fixtures().flac.string() + "' >/dev/null");
}

void BM_AiffPluginSource(benchmark::State& state)
{
    ReadThroughSource(state, Fixtures().aiff);
}

void BM_FlacPluginInstance(benchmark::State& state)
{
    ReadThroughPlugin(state, Fixtures().flac);
}

void BM_AiffPluginInstance(benchmark::State& state)
{
    ReadThroughPlugin(state, Fixtures().aiff);
}

// Reads the same bytes without decoding anything, as a yardstick for the AIFF runs.
void BM_CatAiff(benchmark::State& state)
{
    RunTool(state, "cat '" + Fixtures().aiff.string() + "' >/dev/null");
}

// Registered so that each reference tool runs directly before the readers it is compared with.
BENCHMARK(BM_FlacReferenceDecoder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_FlacPluginSource)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_FlacPluginInstance)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_CatAiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_AiffPluginSource)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_AiffPluginInstance)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv)
{
    // One core for the reader and the tools alike: the last one we may use.
    cpu_set_t allowed;
    // Done before anything else, because threads and child processes inherit the mask only if they
    // start afterwards. If the mask cannot be read, the run goes on unpinned.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        // Counts down, so the first permitted core found is the highest one.
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                break;
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    // Making the files and loading the plug-ins here keeps both out of the first benchmark that
    // needs them.
    Fixtures();
    Plugins();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only after the last benchmark, since they all read from this folder.
    fs::remove_all(Folder());
    return 0;
}
