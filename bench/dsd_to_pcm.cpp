// DSD to PCM conversion on one core: the kernel (byte tables and a vector
// FIR) against a plain direct-form FIR of the same two stages in double
// precision, on one second of stereo DSD at each rate. The counter
// "realtime" is seconds of audio converted per second; the reference run
// first checks that both give the same words (within one 24-bit step).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "output/CDsdToPcmKernel.h"

namespace {

using velmar::CDsdToPcmKernel;

constexpr std::uint32_t kChannels = 2;

std::vector<std::uint8_t> Stream(double dsdRate, double seconds)
{
    std::vector<std::uint8_t> dsd(static_cast<std::size_t>(dsdRate / 8 * seconds) * kChannels);
    std::mt19937 rng(1);
    for (auto& b : dsd)
        b = static_cast<std::uint8_t>(rng());
    return dsd;
}

// The same cascade as a textbook FIR: every bit as +1 or -1 through the first
// stage's taps, every eighth result through the second's.
class DirectForm {
public:
    explicit DirectForm(const CDsdToPcmKernel& k)
        : a_(k.FirstStageTaps().begin(), k.FirstStageTaps().end()),
          b_(k.SecondStageTaps().begin(), k.SecondStageTaps().end()),
          factor_(k.SecondStageFactor())
    {
    }
    // One channel of interleaved DSD words.
    std::vector<std::int32_t> Run(const std::vector<std::uint8_t>& dsd, std::uint32_t channel)
    {
        std::vector<double> bits(a_.size() - 8, 0.0);
        for (std::size_t i = 0; i < bits.size(); ++i)
            bits[i] = ((0x96 >> (7 - i % 8)) & 1) ? 1 : -1;  // silence before the stream
        const std::size_t stride = kChannels * 4;
        for (std::size_t f = 0; f < dsd.size() / stride; ++f)
            for (int b = 0; b < 4; ++b)
                for (int k = 7; k >= 0; --k)
                    bits.push_back(((dsd[f * stride + channel * 4 + b] >> k) & 1) ? 1 : -1);
        std::size_t padded = (b_.size() + 7) / 8 * 8;
        std::vector<double> mid(padded - factor_, 0.0);
        for (std::size_t end = a_.size(); end <= bits.size(); end += 8) {
            double sum = 0;
            for (std::size_t i = 0; i < a_.size(); ++i)
                sum += a_[i] * bits[end - 1 - i];
            mid.push_back(sum);
        }
        std::vector<std::int32_t> out;
        for (std::size_t end = padded; end <= mid.size(); end += factor_) {
            double sum = 0;
            for (std::size_t i = 0; i < b_.size(); ++i)
                sum += b_[i] * mid[end - 1 - i];
            out.push_back(CDsdToPcmKernel::DeviceWord(static_cast<float>(sum)));
        }
        return out;
    }

private:
    std::vector<double> a_;
    std::vector<double> b_;
    std::uint32_t factor_;
};

std::vector<std::vector<std::int32_t>> Convert(CDsdToPcmKernel& k,
                                               const std::vector<std::uint8_t>& dsd)
{
    const std::size_t frames = dsd.size() / (kChannels * 4);
    std::vector<std::vector<std::int32_t>> out(kChannels,
                                               std::vector<std::int32_t>(k.MaxOutput(frames)));
    std::int32_t* ptrs[kChannels] = {out[0].data(), out[1].data()};
    const std::size_t n = k.Convert(dsd, ptrs);
    for (auto& v : out)
        v.resize(n);
    return out;
}

void BM_Kernel(benchmark::State& state)
{
    const double dsdRate = 2822400.0 * double(state.range(0));
    const double pcmRate = double(state.range(1));
    const auto dsd = Stream(dsdRate, 1.0);
    CDsdToPcmKernel k;
    if (!k.Configure(dsdRate, pcmRate, kChannels)) {
        state.SkipWithError("rates refused");
        return;
    }
    const std::size_t frames = dsd.size() / (kChannels * 4);
    std::vector<std::int32_t> a(k.MaxOutput(frames)), b(k.MaxOutput(frames));
    std::int32_t* ptrs[kChannels] = {a.data(), b.data()};
    for (auto _ : state)
        benchmark::DoNotOptimize(k.Convert(dsd, ptrs));
    state.counters["realtime"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DirectForm(benchmark::State& state)
{
    const double dsdRate = 2822400.0 * double(state.range(0));
    const double pcmRate = double(state.range(1));
    const auto dsd = Stream(dsdRate, 0.05);
    CDsdToPcmKernel k;
    if (!k.Configure(dsdRate, pcmRate, kChannels)) {
        state.SkipWithError("rates refused");
        return;
    }
    DirectForm ref(k);
    // Equal output first: the kernel sums in float, the reference in double.
    const auto fast = Convert(k, dsd);
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        const auto slow = ref.Run(dsd, c);
        if (slow.size() != fast[c].size()) {
            state.SkipWithError("different lengths");
            return;
        }
        for (std::size_t i = 0; i < slow.size(); ++i) {
            if (std::abs(double(slow[i]) - double(fast[c][i])) > 256) {
                state.SkipWithError("different words");
                return;
            }
        }
    }
    for (auto _ : state) {
        for (std::uint32_t c = 0; c < kChannels; ++c)
            benchmark::DoNotOptimize(ref.Run(dsd, c));
    }
    state.counters["realtime"] =
        benchmark::Counter(0.05, benchmark::Counter::kIsIterationInvariantRate);
}

void Rates(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"dsd", "pcm"});
    for (auto [dsd, pcm] : {std::pair{1, 176400},
                            {1, 88200},
                            {1, 352800},
                            {2, 176400},
                            {4, 176400},
                            {8, 176400},
                            {8, 352800}})
        b->Args({dsd, pcm});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Kernel)->Apply(Rates);
BENCHMARK(BM_DirectForm)->Apply(Rates);
BENCHMARK_MAIN();
