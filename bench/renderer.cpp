// The renderer's costs: the feeder's conversion per format, and the buffer
// switch per call at a 64-frame buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "output/AsioDevice.h"
#include "output/CAsioDeviceHolder.h"
#include "output/CAsioDriverList.h"
#include "output/CWaveDataPlay.h"
#include "output/DeviceWordKernels.h"
#include "platform/ThreadMessages.h"
#include "support/PlayerCommandMessages.h"
#include "tests/output/HandDriver.h"
#include "toolkit/CDecodedDataQueue.h"
#include "toolkit/DecodedDataQueueNormalAllocator.h"

namespace velmar {
namespace {

// ---- conversion ------------------------------------------------------------

struct ConversionCase {
    // The code sets the source's container size and decides whether BM_Convert replaces its byte
    // pattern with a float or double ramp.
    std::uint32_t code;
    WordMode mode;
    double sourceRate;  // frames per second of the source
};

// Device words per second of all channels, and the multiple of real time.
void BM_Convert(benchmark::State& state, ConversionCase c)
{
    constexpr unsigned kChannels = 2;
    constexpr std::size_t kFrames = 4096;
    std::vector<std::uint8_t> data(kFrames * kChannels * FormatContainerBytes(c.code));
    // The factor 131 is odd, so the pattern runs through all 256 byte values before it repeats.
    // The integer and DSD cases convert exactly these bytes.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    // Arbitrary bytes read as floating point could be NaN, infinite or far out of range, so these
    // formats get a ramp instead: sample 0 is -0.5, sample 999 is 0.499, and sample 1000 starts
    // again at -0.5.
    if (c.code == kSampleFormatFloat32) {
        for (std::size_t i = 0; i < kFrames * kChannels; ++i) {
            const float f = static_cast<float>(i % 1000) / 1000.0f - 0.5f;
            std::memcpy(data.data() + i * 4, &f, 4);
        }
    } else if (c.code == kSampleFormatFloat64) {
        for (std::size_t i = 0; i < kFrames * kChannels; ++i) {
            const double d = static_cast<double>(i % 1000) / 1000.0 - 0.5;
            std::memcpy(data.data() + i * 8, &d, 8);
        }
    }
    const BlockView block{data, c.code, kChannels};
    // How many words a channel gets from the block depends on the mode, so both output buffers are
    // sized from this count, at four bytes a word. ConvertWordTimes is given the same count and
    // must not get a larger one.
    const std::size_t times = BlockWordTimes(block, c.mode);
    std::vector<std::uint8_t> left(times * 4), right(times * 4);
    std::uint8_t* out[2] = {left.data(), right.data()};
    // Kept outside the loop, so one phase object carries over from pass to pass, as between
    // successive blocks of one stream.
    DopPhase phase;
    for (auto _ : state) {
        ConvertWordTimes(block, c.mode, 0, times, out, phase);
        // Nothing reads the output, so without these barriers the compiler could drop the
        // conversion's stores.
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(iterations * double(times) * kChannels));
    // Seconds of source converted, which kIsRate divides by the elapsed time. At 44100 one pass is
    // 4096 / 44100, about 0.093 s, so 1000 passes in one second give about 93.
    state.counters["x_realtime"] = benchmark::Counter(iterations * double(kFrames) / c.sourceRate,
                                                      benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Convert, pcm16_44k1, ConversionCase{kSampleFormatPcm16, WordMode::Pcm, 44100});
BENCHMARK_CAPTURE(BM_Convert, pcm24_192k,
                  ConversionCase{kSampleFormatPcm24, WordMode::Pcm, 192000});
BENCHMARK_CAPTURE(BM_Convert, pcm32_192k,
                  ConversionCase{kSampleFormatPcm32, WordMode::Pcm, 192000});
BENCHMARK_CAPTURE(BM_Convert, float32_192k,
                  ConversionCase{kSampleFormatFloat32, WordMode::Pcm, 192000});
BENCHMARK_CAPTURE(BM_Convert, float64_192k,
                  ConversionCase{kSampleFormatFloat64, WordMode::Pcm, 192000});
// The rate counts frames, not bits: 88200 * 32 is 2822400, the DSD64 bit rate of one channel, and
// 705600 * 32 further down is that of DSD512.
BENCHMARK_CAPTURE(BM_Convert, dsd64_dop,
                  ConversionCase{kSampleFormatDsd32, WordMode::DsdOverPcm, 88200});
BENCHMARK_CAPTURE(BM_Convert, dsd64_native,
                  ConversionCase{kSampleFormatDsd32, WordMode::DsdNative, 88200});
BENCHMARK_CAPTURE(BM_Convert, dsd512_dop,
                  ConversionCase{kSampleFormatDsd32, WordMode::DsdOverPcm, 705600});
BENCHMARK_CAPTURE(BM_Convert, dsd512_native,
                  ConversionCase{kSampleFormatDsd32, WordMode::DsdNative, 705600});

// ---- buffer switch -----------------------------------------------------------

using test::HandDriver;
using test::HandDriverProvider;
constexpr AsioLong kBufferFrames = HandDriver::kFrames;

// p50 and p99 of single calls at 384 kHz stereo 32-bit, with the feeder
// refilling the queues beside it as in playback.
void BM_BufferSwitch(benchmark::State& state)
{
    constexpr double kRate = 384000;
    CScopedDriverProvider provider(std::make_shared<HandDriverProvider>());
    auto holder = CAsioDeviceHolder::Create();
    // The renderer's posts are addressed to this thread by its id, so its message queue is set up
    // before the link is made.
    EnsureMessageQueue();
    CDecodedDataQueue queue(std::make_unique<CDecodedDataQueue::NormalAllocator>(), 8);

    const std::size_t frames = 384000 * 2;  // two seconds a pass
    // 768000 frames of 8 bytes are 6144000 bytes: 93 full blocks of 65536 and a last one of 49152.
    std::vector<std::uint8_t> track(frames * 2 * 4);
    for (std::size_t i = 0; i < track.size(); ++i)
        track[i] = static_cast<std::uint8_t>(i * 29 + 1);

    WaveDataPlayLinks links;
    links.post = test::PostAsThreadMessages(GetCurrentThreadId());
    // The reader's part: an endless track in blocks of 65536 bytes.
    std::size_t readAt = 0;
    // Captures the track and the read position by reference. Both are declared before the renderer
    // and so outlive it; keep that order.
    links.pop = [&](DecodedBlock& block, CBlockBuffer& buffer) {
        if (!buffer.Reserve(65536))
            return QueueResult::NoMemory;
        const std::size_t n = std::min<std::size_t>(65536, track.size() - readAt);
        std::memcpy(buffer.Data(), track.data() + readAt, n);
        readAt = (readAt + n) % track.size();
        // The block only points into the caller's buffer, so its data is good no longer than that
        // buffer's contents.
        block.data = buffer.Data();
        block.bytes = static_cast<std::uint32_t>(n);
        block.sampleFormat = kSampleFormatPcm32;
        block.channels = 2;
        block.rate = static_cast<std::uint32_t>(kRate);
        return QueueResult::Done;
    };
    links.settings = [] {
        TkEngineSettings s;
        s.device = u"Hand driver";
        return s;
    };
    CWaveDataPlay renderer(links);
    renderer.PrepareSlot(2, 8, false, 0, kRate, false);
    if (renderer.StartOutput(32, false, kRate) != 0) {
        state.SkipWithError("the bench driver did not start");
        return;
    }
    // Let the feeder fill its queues before timing.
    while (renderer.QueuedChunks(0) + 1 < renderer.QueueLimit())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::vector<double> ns;
    // Room for 1048576 results, far above the 10000 passes, so no reallocation and copy falls
    // between two timed calls.
    ns.reserve(1 << 20);
    long index = 0;
    for (auto _ : state) {
        // Each call is timed on its own because the percentiles need single durations, which the
        // framework's total does not give.
        const auto t0 = std::chrono::steady_clock::now();
        // The bench plays the driver's part and makes the host callback itself. The lowest bit of
        // the index alternates the buffer halves 0, 1, 0, 1.
        HandDriver::host->bufferSwitchTimeInfo(nullptr, index & 1, ASIOTrue);
        const auto t1 = std::chrono::steady_clock::now();
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        ++index;
    }
    renderer.StopOutput(false);
    std::sort(ns.begin(), ns.end());
    // An empty list has no element to index. With 10000 results p50 is element 5000 and p99
    // element 9900; for smaller counts the p99 index still stays below the size.
    if (!ns.empty()) {
        state.counters["p50_ns"] = ns[ns.size() / 2];
        state.counters["p99_ns"] = ns[ns.size() * 99 / 100];
        state.counters["period_ns"] = 1e9 * kBufferFrames / kRate;
        // The period is 64 / 384000 s, about 166667 ns, so a p99 of 1667 ns shows as about 1
        // percent.
        state.counters["p99_share_pct"] =
            100.0 * ns[ns.size() * 99 / 100] / (1e9 * kBufferFrames / kRate);
    }
    // Comes after StopOutput and while the scoped provider is still in place.
    CAsioDeviceHolder::Destroy();
}

// Fewer calls than the full queues hold (two seconds at 384 kHz are 75
// chunks, 12000 calls of 64 frames), so they never run dry while timed.
BENCHMARK(BM_BufferSwitch)->Iterations(10000)->UseRealTime();

}  // namespace
}  // namespace velmar

BENCHMARK_MAIN();
