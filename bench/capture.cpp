// Throughput of the unpaced file capture: one minute of 2-channel PCM at
// 384 kHz and of DSD512 native, next to writing the same bytes straight to a
// file in the same folder (what the disk takes without the driver).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "output/AsioDevice.h"
#include "output/AsioSampleSize.h"
#include "output/CAsioDeviceHolder.h"
#include "output/CAsioOutputDevice.h"
#include "output/drivers/capture/CCaptureDriverProvider.h"

namespace {

using namespace velmar;

// Times the writing of kSeconds of audio to disk in two ways. Capture opens a capture device and
// starts it; the driver then calls Switch, which fills one buffer half per call until the target
// is reached and stops the device, while Capture polls the sample position to notice the end.
// DirectWrite sends a comparable number of bytes through plain write calls. The callbacks reach
// their data through g_feed, so it has to be set before ASIOStart and stay valid until the device
// is closed.
constexpr double kSeconds = 60;
// Has to stay the same text as options.name in Capture, since the device is opened by this name.
const char16_t* const kDevice = u"Bench capture (unpaced)";

std::filesystem::path BenchFolder()
{
    // The static runs this once, so all benchmarks share one folder. mkdtemp overwrites the X
    // characters in place and so needs a writable string.
    static const std::filesystem::path folder = [] {
        const char* base = ::getenv("VELMAR_BENCH_DIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/velmar-bench-XXXXXX";
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

void EmptyFolder()
{
    // Errors land in ec instead of being thrown. The folder itself stays for the next pass.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(BenchFolder(), ec))
        std::filesystem::remove(entry.path(), ec);
}

struct Feed {
    // Indexed by buffer half first, then by channel: halves[1][0] is the second half of channel 0.
    // The memory belongs to the device.
    std::vector<void*> halves[2];
    std::size_t halfBytes = 0;
    std::uint64_t target = 0;
    // Halves filled so far, written by the callback and read by Capture; atomic so they may run on
    // different threads.
    std::atomic<std::uint64_t> filled{0};
};
// The callback signatures carry no user pointer, so the current Feed is passed through this
// global.
Feed* g_feed = nullptr;

void Switch(AsioLong index, ASIOBool)
{
    Feed& feed = *g_feed;
    const std::uint64_t n = feed.filled.load(std::memory_order_relaxed);
    // Tested before filling: the call after the last half only stops the device, so filled never
    // goes above target.
    if (n >= feed.target) {
        ASIOStop();
        return;
    }
    // The fill value is the low byte of the count, so it changes from one half to the next; half
    // 300 is filled with 44.
    for (void* half : feed.halves[index])
        std::memset(half, static_cast<int>(n & 0xFF), feed.halfBytes);
    feed.filled.store(n + 1, std::memory_order_relaxed);
}

ASIOTime* SwitchTimeInfo(ASIOTime* time, AsioLong index, ASIOBool direct)
{
    Switch(index, direct);
    return time;
}

ASIOCallbacks g_callbacks{&Switch, &AsioHostSampleRateDidChange, &AsioHostMessage, &SwitchTimeInfo};

void Capture(benchmark::State& state, double rate, int transport)
{
    CAsioDeviceHolder::Create();
    CaptureOptions options;
    options.name = "Bench capture (unpaced)";
    options.pace = 0;
    options.folder = BenchFolder();
    CScopedDriverProvider provider(std::make_shared<CCaptureVariantProvider>(options));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder();
        CAsioOutputDevice device;
        if (device.Open(kDevice, rate, transport, &g_callbacks) != 0) {
            state.SkipWithError("the capture device does not open");
            break;
        }
        Feed feed;
        feed.halfBytes =
            AsioBufferHalfBytes(device.ChannelInfo(0).type, std::size_t(device.BufferFrames()));
        // Channels are the outer loop, so both lists end up in channel order and halves[0].size()
        // is the channel count.
        for (int c = 0; c < device.OutputChannels(); ++c)
            for (int h = 0; h < 2; ++h)
                feed.halves[h].push_back(device.BufferInfo(c).buffers[h]);
        // Rounds down to whole halves: at 384000 Hz and 1024 frames it is 22500, and a remainder
        // would be dropped.
        feed.target = static_cast<std::uint64_t>(kSeconds * rate / double(device.BufferFrames()));
        g_feed = &feed;
        state.ResumeTiming();

        ASIOStart();
        for (;;) {
            ASIOSamples pos;
            ASIOTimeStamp stamp;
            // Switch stops the device from inside the callback, and this error is how the loop
            // learns of it. The 1 ms sleep bounds how finely the end is seen.
            if (ASIOGetSamplePosition(&pos, &stamp) == ASE_SPNotAdvancing)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASIOStop();  // the file is complete when this returns
        state.PauseTiming();
        // Uses the halves really filled rather than the target, times the bytes of a half and the
        // number of channels.
        bytes += feed.filled * feed.halfBytes * feed.halves[0].size();
        // Closed before g_feed is cleared and before feed leaves scope, because a callback would
        // read both.
        device.Close();
        g_feed = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    EmptyFolder();
    CAsioDeviceHolder::Destroy();
}

// The same amount of bytes written straight to a file, in 4 MiB writes.
void DirectWrite(benchmark::State& state, double bytesPerSecond)
{
    const auto total = static_cast<std::size_t>(kSeconds * bytesPerSecond);
    std::vector<char> block(4u << 20, 0x5A);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder();
        state.ResumeTiming();
        const int fd = ::open((BenchFolder() / "direct.bin").c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t done = 0;
        while (done < total) {
            // The last request is cut to what is left. write may take less than asked, so done
            // advances by its result.
            const ssize_t n = ::write(fd, block.data(), std::min(block.size(), total - done));
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::close(fd);
        bytes += done;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    EmptyFolder();
}

void BM_CapturePcm384k(benchmark::State& state)
{
    Capture(state, 384000, 0);
}
void BM_CaptureDsd512(benchmark::State& state)
{
    Capture(state, 22579200, 1);
}
void BM_DirectWritePcm384k(benchmark::State& state)
{
    // Two channels of 4 bytes make 3,072,000 bytes a second, or 184,320,000 for the minute.
    DirectWrite(state, 384000.0 * 8);
}
void BM_DirectWriteDsd512(benchmark::State& state)
{
    // One bit per sample on two channels: 5,644,800 bytes a second, or 338,688,000 for the minute.
    DirectWrite(state, 22579200.0 / 8 * 2);
}

// Wall time is used because waiting for the disk and sleeping between polls cost this thread
// almost no CPU time.
BENCHMARK(BM_CapturePcm384k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DirectWritePcm384k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CaptureDsd512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DirectWriteDsd512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
