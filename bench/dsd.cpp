// Reading a 10-minute DSD256 stereo file as DSF and as DSDIFF: through the
// plug-in source (native words), and through a plug-in instance in native
// and DSD over PCM words, next to a plain read of
// the same file (what `cat file > /dev/null` does). The files are written
// once into $VELMAR_BENCH_DIR (default: the system's temporary folder) and
// read from the page cache.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "PluginSourceReads.h"

namespace {

namespace fs = std::filesystem;
using namespace velmar;
using velmar::bench::Plugins;
using velmar::bench::ReadWholeThroughSource;

// Builds two large DSD test files and times reading them along three paths. DsfFile and DffFile
// each return a path, writing the file first if none of the right size is there, and the
// benchmarks call them before their timed loops start. ReadThroughSource and ReadThroughPlugin do
// the decoding reads, and BM_CatDsf gives the plain-read baseline. They all finish in Report with
// the file size as the byte count, so the rates stay comparable even where a mode delivers a
// different amount of data.
constexpr std::uint32_t kRate = 11289600;  // DSD256
constexpr std::uint32_t kChannels = 2;
constexpr std::uint64_t kSeconds = 600;
// 846,720,000 bytes. kSeconds is 64-bit, so the product is too, and the sums built on it do not
// overflow.
constexpr std::uint64_t kBytesPerChannel = kRate / 8 * kSeconds;

// Low byte first, as DSF stores numbers: 28 in 8 bytes is 1C followed by seven zeros.
void PutLe(std::ofstream& f, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        f.put(static_cast<char>(v >> (8 * i)));
}

// High byte first, as DSDIFF stores numbers: 10 in 8 bytes is seven zeros followed by 0A.
void PutBe(std::ofstream& f, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        f.put(static_cast<char>(v >> (8 * i)));
}

// Noise-like bytes, cheap to make.
void FillNoise(std::vector<char>& block, std::uint32_t& x)
{
    // A xorshift generator. x is kept by the caller, so successive blocks differ, and it must not
    // start at 0, which would stay 0 for good.
    for (char& c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 11);
    }
}

fs::path BenchFolder()
{
    const char* dir = std::getenv("VELMAR_BENCH_DIR");
    fs::path folder = dir ? fs::path(dir) : fs::temp_directory_path() / "velmar-bench";
    fs::create_directories(folder);
    return folder;
}

fs::path DsfFile()
{
    const fs::path path = BenchFolder() / "dsd256-10min.dsf";
    const std::uint64_t dataBytes = kBytesPerChannel * kChannels;  // whole blocks: 4096 divides it
    // Size is the only test for reuse. A file cut short by an interrupted run is written again,
    // but after a change to the contents that keeps the size, the old file has to be deleted by
    // hand. The 92 is 28 + 52 + 12 bytes of chunk headers.
    if (fs::exists(path) && fs::file_size(path) == 92 + dataBytes)
        return path;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write("DSD ", 4);
    PutLe(f, 28, 8);
    PutLe(f, 92 + dataBytes, 8);
    // Offset of the metadata chunk; 0 says there is none.
    PutLe(f, 0, 8);
    f.write("fmt ", 4);
    PutLe(f, 52, 8);
    PutLe(f, 1, 4);
    PutLe(f, 0, 4);
    PutLe(f, 2, 4);
    PutLe(f, kChannels, 4);
    PutLe(f, kRate, 4);
    PutLe(f, 1, 4);
    // Samples per channel, one per bit: 6,773,760,000, which does not fit in 32 bits.
    PutLe(f, kBytesPerChannel * 8, 8);
    PutLe(f, 4096, 4);
    PutLe(f, 0, 4);
    f.write("data", 4);
    // A DSF chunk size includes its own 12-byte header, unlike the DSDIFF sizes written in
    // DffFile.
    PutLe(f, 12 + dataBytes, 8);
    std::vector<char> block(1 << 20);
    std::uint32_t x = 1;
    for (std::uint64_t done = 0; done < dataBytes; done += block.size()) {
        FillNoise(block, x);
        // The last write is cut to what is left: after 1,614 full blocks of 1 MiB, 1,038,336 bytes
        // remain.
        f.write(block.data(), static_cast<std::streamsize>(
                                  std::min<std::uint64_t>(block.size(), dataBytes - done)));
    }
    return path;
}

fs::path DffFile()
{
    const fs::path path = BenchFolder() / "dsd256-10min.dff";
    const std::uint64_t dataBytes = kBytesPerChannel * kChannels;
    // Each 12 is a chunk header, a 4-byte name and an 8-byte size. The sum is 4 + 16 + 22 + 32 =
    // 74 and must follow any change to the chunks written below.
    const std::uint64_t prop = 4 + (12 + 4) + (12 + 2 + 8) + (12 + 20);
    // Counts what comes after the outer header, so the file is 12 bytes longer: 118 + dataBytes
    // here, 130 + dataBytes on disk.
    const std::uint64_t form = 4 + (12 + 4) + (12 + prop) + (12 + dataBytes);
    if (fs::exists(path) && fs::file_size(path) == 12 + form)
        return path;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write("FRM8", 4);
    PutBe(f, form, 8);
    f.write("DSD ", 4);
    f.write("FVER", 4);
    PutBe(f, 4, 8);
    PutBe(f, 0x01050000, 4);
    f.write("PROP", 4);
    PutBe(f, prop, 8);
    f.write("SND ", 4);
    f.write("FS  ", 4);
    PutBe(f, 4, 8);
    PutBe(f, kRate, 4);
    f.write("CHNL", 4);
    // 2 bytes for the channel count and 4 for each of the two channel names.
    PutBe(f, 10, 8);
    PutBe(f, kChannels, 2);
    f.write("SLFTSRGT", 8);
    f.write("CMPR", 4);
    PutBe(f, 20, 8);
    // 4 bytes of type, a length byte of 14, the 14 characters and a zero that pads the odd text
    // field to an even size. The length is given explicitly because the literal contains that
    // zero.
    f.write("DSD \x0enot compressed\0", 20);
    f.write("DSD ", 4);
    PutBe(f, dataBytes, 8);
    std::vector<char> block(1 << 20);
    std::uint32_t x = 1;
    for (std::uint64_t done = 0; done < dataBytes; done += block.size()) {
        FillNoise(block, x);
        f.write(block.data(), static_cast<std::streamsize>(
                                  std::min<std::uint64_t>(block.size(), dataBytes - done)));
    }
    return path;
}

void Report(benchmark::State& state, std::uint64_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Seconds of audio per second of run time: passes of 0.5 s each would show 1200.
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// The whole file through CMusicDataPlugin, which always asks for native words.
void ReadThroughSource(benchmark::State& state, const fs::path& path)
{
    if (!ReadWholeThroughSource(state, path))
        return;
    // The size on disk, headers included, as in the plain read.
    Report(state, fs::file_size(path) * state.iterations());
}

// The whole file through a plug-in instance in the given mode, one second per read.
void ReadThroughPlugin(benchmark::State& state, const fs::path& path, std::int32_t mode)
{
    auto plugins = Plugins();
    std::uint64_t delivered = 0;
    for (auto _ : state) {
        CPlayerPluginIF* plugin = plugins->FindForPath(path.u16string());
        std::int32_t total = 0;
        // The chain stops at the first failure, so the mode is set before the file is opened and
        // the length is asked of an open file only.
        if (plugin == nullptr || plugin->SetOutputMode(mode) != kPluginOk ||
            plugin->OpenFile(path.u16string().c_str()) != kPluginOk ||
            plugin->GetTotalSamples(&total) != kPluginOk) {
            state.SkipWithError("the plug-in cannot open the file (is build/bin/Plugin there?)");
            plugins->ReleaseInstance(plugin);
            return;
        }
        WAVEFORMATEX format{};
        plugin->GetFormat(&format);
        // Read after opening in the chosen mode, so one second is counted in the samples of that
        // mode.
        const std::int32_t second = static_cast<std::int32_t>(format.nSamplesPerSec);
        for (std::int32_t first = 0; first < total; first += second) {
            std::uint8_t* data = nullptr;
            std::int32_t bytes = 0;
            // The end is inclusive, hence the minus 1. With 10 samples a second and a total of 25,
            // the reads are 0 to 9, 10 to 19 and 20 to 24.
            plugin->SetRange(first, std::min(first + second, total) - 1);
            if (plugin->ReadData(&data, &bytes) != kPluginOk)
                break;
            benchmark::DoNotOptimize(data);
            delivered += static_cast<std::uint64_t>(bytes);
            // Gives the data back before the next read, so data must not be used past this point.
            plugin->ReleaseData();
        }
        plugins->ReleaseInstance(plugin);
    }
    // Average per pass, in units of 1,000,000 bytes. A read that fails ends its pass early and
    // shows up here as a lower figure.
    state.counters["delivered_MB"] = double(delivered) / double(state.iterations()) / 1e6;
    Report(state, fs::file_size(path) * state.iterations());
}

void BM_DsfSourceNative(benchmark::State& state)
{
    ReadThroughSource(state, DsfFile());
}
void BM_DffSourceNative(benchmark::State& state)
{
    ReadThroughSource(state, DffFile());
}
void BM_DsfPluginNative(benchmark::State& state)
{
    ReadThroughPlugin(state, DsfFile(), 1);
}
void BM_DffPluginNative(benchmark::State& state)
{
    ReadThroughPlugin(state, DffFile(), 1);
}
void BM_DsfPluginDop(benchmark::State& state)
{
    // Mode 0 here against 1 in the native runs; the file is the same.
    ReadThroughPlugin(state, DsfFile(), 0);
}
void BM_DffPluginDop(benchmark::State& state)
{
    ReadThroughPlugin(state, DffFile(), 0);
}

// What cat does: read the file through a buffer and throw it away.
void BM_CatDsf(benchmark::State& state)
{
    const fs::path path = DsfFile();
    std::vector<char> buffer(128 * 1024);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // read returns 0 at the end of the file, which ends the pass.
        while (::read(fd, buffer.data(), buffer.size()) > 0)
            benchmark::ClobberMemory();
        ::close(fd);
    }
    Report(state, fs::file_size(path) * state.iterations());
}

// Wall time, so that waiting for reads, or work done on other threads, is part of the rates.
BENCHMARK(BM_CatDsf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DsfSourceNative)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DffSourceNative)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DsfPluginNative)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DffPluginNative)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DsfPluginDop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DffPluginDop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
