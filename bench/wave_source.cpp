// WAV source throughput: reading a 1 GiB 24-bit/192 kHz file in blocks next to
// plain sequential reads of the same file, and opening many small files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "sources/CMusicDataWave.h"
#include "support/WavWriter.h"

namespace {

namespace fs = std::filesystem;
using velmar::test::Bytes;

// Target size of the large file, header included; MakeFixtures rounds the data down to whole
// frames.
constexpr std::uint64_t kLargeBytes = 1ull << 30;
constexpr int kSmallFiles = 1000;

fs::path g_folder;
fs::path g_large;
std::uint64_t g_largeData = 0;
std::vector<std::u16string> g_small;

Bytes Header(std::uint32_t dataBytes, std::uint16_t channels, std::uint32_t rate,
             std::uint16_t bits)
{
    using namespace velmar::test;
    Bytes out;
    PutText(out, "RIFF");
    // The RIFF size leaves out its own 8-byte chunk header: 4 for "WAVE", 24 for the whole fmt
    // chunk and 8 for the data chunk header come before the samples. The complete header is
    // therefore 44 bytes.
    PutLe(out, 4 + 24 + 8 + dataBytes, 4);
    PutText(out, "WAVE");
    const Bytes fmt = Chunk("fmt ", FmtBody(1, channels, rate, bits));
    out.insert(out.end(), fmt.begin(), fmt.end());
    PutText(out, "data");
    PutLe(out, dataBytes, 4);
    return out;
}

void MakeFixtures()
{
    // The process id keeps runs at the same time from sharing a folder, which main deletes at the
    // end.
    g_folder = fs::temp_directory_path() / ("velmar-bench-" + std::to_string(::getpid()));
    fs::create_directories(g_folder);
    g_large = g_folder / "large.wav";
    // A 24-bit stereo frame is 6 bytes, so the division drops a partial frame: 1073741824 - 44 =
    // 1073741780 becomes 1073741778. That is even, so the data chunk needs no pad byte.
    g_largeData = (kLargeBytes - 44) / 6 * 6;
    {
        // The inner scope closes the stream, and so flushes it, before a benchmark opens the file.
        std::ofstream out(g_large, std::ios::binary);
        const Bytes header = Header(static_cast<std::uint32_t>(g_largeData), 2, 192000, 24);
        out.write(reinterpret_cast<const char*>(header.data()),
                  static_cast<std::streamsize>(header.size()));
        const Bytes chunk = velmar::test::Pattern(1 << 20);
        for (std::uint64_t done = 0; done < g_largeData; done += chunk.size()) {
            // The last piece is cut to what remains, so the data matches the size in the header.
            const std::uint64_t n = std::min<std::uint64_t>(chunk.size(), g_largeData - done);
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
        }
    }
    // A tenth of a second of 16-bit stereo: 44100 * 4 / 10 = 17640 bytes. All the small files get
    // these same bytes.
    const Bytes small = velmar::test::Join(
        {Header(44100 * 4 / 10, 2, 44100, 16), velmar::test::Pattern(44100 * 4 / 10)});
    for (int i = 0; i < kSmallFiles; ++i) {
        const fs::path path = g_folder / ("small-" + std::to_string(i) + ".wav");
        velmar::test::WriteBytes(path, small);
        g_small.push_back(velmar::Utf8ToUtf16(path.string()));
    }
}

void BM_WaveReadLarge(benchmark::State& state)
{
    velmar::OpenParams params;
    params.path = velmar::Utf8ToUtf16(g_large.string());
    std::uint64_t total = 0;
    for (auto _ : state) {
        // Built anew for each pass, so opening and destruction are timed along with the reads.
        velmar::CMusicDataWave wave;
        if (wave.Open(params) != velmar::SourceResult::Ok) {
            state.SkipWithError("open failed");
            return;
        }
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        while (wave.ReadBlock(&buffer, &bytes) == velmar::SourceResult::Ok) {
            // Touching the last byte keeps the block's data in use; it relies on an Ok block
            // holding at least one byte.
            benchmark::DoNotOptimize(static_cast<std::uint8_t*>(buffer)[bytes - 1]);
            total += bytes;
            wave.FreeBuffer(buffer);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
// Wall-clock time, because a thread waiting for the disk uses no CPU time and the rate would look
// too high.
BENCHMARK(BM_WaveReadLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

// What `cat file > /dev/null` does: sequential reads into one buffer.
void BM_PlainReadLarge(benchmark::State& state)
{
    std::vector<char> buffer(128 * 1024);
    std::uint64_t total = 0;
    for (auto _ : state) {
        const int fd = ::open(g_large.c_str(), O_RDONLY);
        ssize_t n = 0;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += static_cast<std::uint64_t>(n);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_PlainReadLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaveOpenSmall(benchmark::State& state)
{
    std::size_t next = 0;
    velmar::OpenParams params;
    for (auto _ : state) {
        params.path = g_small[next];
        // Cycles through the files, so one file is not opened again until all the others have
        // been.
        next = (next + 1) % g_small.size();
        velmar::CMusicDataWave wave;
        if (wave.Open(params) != velmar::SourceResult::Ok) {
            state.SkipWithError("open failed");
            return;
        }
        velmar::TrackInfo info;
        wave.GetTrackInfo(0, &info);
        benchmark::DoNotOptimize(info.length);
    }
}
BENCHMARK(BM_WaveOpenSmall)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Must come before the run, since the benchmarks read the paths it stores.
    MakeFixtures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(g_folder, ignored);
    return 0;
}
