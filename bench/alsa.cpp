// The ALSA driver into the paced test DAC: CPU time of the whole process per
// second of playback (driver thread, host buffer switch and the DAC plugin),
// and the driver's wake-up-to-write time (poll return to the half written).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output/drivers/alsa/CAlsaDriver.h"

namespace {

using namespace velmar;

// Driver callbacks carry no context argument, so Switch reaches this through g_host. infos
// describes output channels 0 and 1, whose buffer pointers createBuffers fills in.
struct Host {
    std::vector<std::uint8_t> source;
    ASIOBufferInfo infos[2] = {{ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}};
    std::size_t halfBytes = 0;
};
Host* g_host = nullptr;

// Copies the same prepared block into half `index` of each channel, which keeps the host's share
// of the measured CPU time down to two memcpy calls.
void Switch(AsioLong index, ASIOBool)
{
    for (auto& info : g_host->infos)
        std::memcpy(info.buffers[index], g_host->source.data(), g_host->halfBytes);
}
AsioLong Message(AsioLong, AsioLong, void*, double*)
{
    return 0;
}

double ProcessCpuSeconds()
{
    // This clock adds up all threads of the process, so the driver's work counts although the
    // benchmark thread sleeps.
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool UseBenchDac()
{
#ifdef VELMAR_TEST_DAC_MODULE
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("velmar-alsa-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "alsa.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the environment variable points ALSA to it. The system configuration is included
    // first, and the test type and device are added to it.
    std::ofstream(path) << "</usr/share/alsa/alsa.conf>\n"
                        << "pcm_type.velmartest { lib \"" << VELMAR_TEST_DAC_MODULE << "\" }\n"
                        << "pcm.bench_dac { type velmartest formats \"S32_LE DSD_U32_BE\" "
                           "rate_min 44100 rate_max 384000 channels 2 speed 1 }\n";
    ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    return true;
#else
    return false;
#endif
}
// Set during static initialisation, so the environment is ready before main runs a benchmark.
const bool g_haveDac = UseBenchDac();

// args: rate, bits of the source (1: DSD)
void BM_AlsaPlayback(benchmark::State& state)
{
    if (!g_haveDac) {
        state.SkipWithError("built without the test DAC");
        return;
    }
    const double rate = double(state.range(0));
    const bool dsd = state.range(1) == 1;
    auto driver = std::make_shared<CAlsaDriver>("bench", "bench_dac");
    if (driver->init(nullptr) != ASIOTrue) {
        state.SkipWithError("cannot open the test DAC");
        return;
    }
    ASIOIoFormat format{};
    format.FormatType = dsd ? kASIODSDFormat : kASIOPCMFormat;
    driver->future(kAsioSetIoFormat, &format);
    AsioLong lo, hi, preferred, granularity;
    if (driver->setSampleRate(rate) != ASE_OK ||
        driver->getBufferSize(&lo, &hi, &preferred, &granularity) != ASE_OK) {
        state.SkipWithError("rate refused");
        return;
    }
    Host host;
    // The buffer size counts samples per channel: DSD packs 8 into a byte and PCM takes 4 bytes
    // each, so 4096 samples are 512 or 16384 bytes.
    host.halfBytes = dsd ? std::size_t(preferred) / 8 : std::size_t(preferred) * 4;
    host.source.resize(host.halfBytes);
    for (std::size_t i = 0; i < host.source.size(); ++i)
        host.source[i] = std::uint8_t(i * 37 + (state.range(1) == 16 ? 0 : 11));
    // Samples are little-endian, so bytes 0 and 1 of each four are the low half.
    if (state.range(1) == 16)  // 16-bit words in the top half, as the renderer puts them
        for (std::size_t i = 0; i < host.source.size(); i += 4)
            host.source[i] = host.source[i + 1] = 0;
    // Switch dereferences this pointer, so it is set before the driver is handed the callbacks.
    g_host = &host;
    ASIOCallbacks callbacks{&Switch, nullptr, &Message, nullptr};
    if (driver->createBuffers(host.infos, 2, preferred, &callbacks) != ASE_OK) {
        state.SkipWithError("buffers refused");
        return;
    }
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        driver->Stats()->ResetLatency();
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        driver->start();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        driver->stop();
        cpu += ProcessCpuSeconds() - cpuBefore;
        wall +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    }
    // CPU seconds per wall second, scaled to milliseconds: 0.01 s of CPU over 2 s of playback
    // gives 5.
    state.counters["cpu_ms_per_s"] = cpu / wall * 1000;
    state.counters["wake_to_write_p99_us"] =
        double(driver->Stats()->LatencyQuantileNs(0.99)) / 1000;
    state.counters["underruns"] = double(driver->Stats()->underruns.load());
    // The driver is let go first, while the host its callbacks use still exists.
    driver.reset();
    g_host = nullptr;
}

BENCHMARK(BM_AlsaPlayback)
    ->ArgNames({"rate", "bits"})
    ->Args({44100, 16})
    ->Args({384000, 32})
    ->Args({11289600, 1})  // DSD256 native
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
