#include "output/CDsdToPcmKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DsdBytes.h"
#include "output/FirDesign.h"

namespace velmar {
namespace {

constexpr std::size_t kFramesPerPass = 2048;
constexpr std::size_t kTapAlign = 16;  // both halves of the taps in whole pairs of lanes

// Four lanes of float; the compiler keeps them in vector registers.
using Lanes = float __attribute__((vector_size(16)));

inline Lanes LoadLanes(const float* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Lanes Reversed(Lanes v)
{
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// The output of symmetric taps h (n of them, a multiple of 8) over x[0, n):
// the taps' halves meet, so each product serves two samples.
inline float SymmetricDot(const float* h, const float* x, std::size_t n)
{
    Lanes a{};
    Lanes b{};
    const float* back = x + n - 4;
    for (std::size_t k = 0; k < n / 2; k += 8, back -= 8) {
        a += LoadLanes(h + k) * (LoadLanes(x + k) + Reversed(LoadLanes(back)));
        b += LoadLanes(h + k + 4) * (LoadLanes(x + k + 4) + Reversed(LoadLanes(back - 4)));
    }
    a += b;
    return (a[0] + a[2]) + (a[1] + a[3]);
}

// One first-stage sample: the latest byte at e[0], earlier ones before it.
inline float TableSum(const float* table, std::size_t tables, const std::uint8_t* e)
{
    float a = 0;
    float b = 0;
    float c = 0;
    float d = 0;
    std::size_t j = 0;
    for (; j + 4 <= tables; j += 4, table += 1024, e -= 4) {
        a += table[e[0]];
        b += table[256 + e[-1]];
        c += table[512 + e[-2]];
        d += table[768 + e[-3]];
    }
    for (; j < tables; ++j, table += 256, --e)
        a += table[e[0]];
    return (a + b) + (c + d);
}

}  // namespace

std::int32_t CDsdToPcmKernel::DeviceWord(float value)
{
    if (!(value == value))
        return 0;
    const float scaled = std::nearbyint(value * 8388608.0f);
    const float clamped = std::clamp(scaled, -8388608.0f, 8388607.0f);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped))
                                     << 8);
}

bool CDsdToPcmKernel::Configure(double dsdRate, double pcmRate, std::uint32_t channels)
{
    channels_ = 0;
    state_.clear();
    if (!Supports(dsdRate, pcmRate) || channels == 0 || channels > kMaxChannels)
        return false;
    dsdRate_ = dsdRate;
    pcmRate_ = pcmRate;
    const double midRate = dsdRate / 8;
    factorB_ = static_cast<std::uint32_t>(midRate / pcmRate);
    // Above a sixty-fourth of the DSD rate its shaped noise rises steeply:
    // that is cut too when the PCM rate would carry it.
    stopEdge_ = std::min(pcmRate / 2, dsdRate / 64);
    const double att = kDesignAttenuationDb;

    // First stage: only what would fold onto the band the second stage passes
    // (multiples of the middle rate, give or take the stop edge) must go.
    const double stopA = midRate - stopEdge_;
    std::size_t tapsA = KaiserTaps(att, (stopA - kPassBandHz) / dsdRate);
    tapsA = (tapsA + 7) / 8 * 8;
    tapsA_ = KaiserLowPass(tapsA, (stopA + kPassBandHz) / 2 / dsdRate, KaiserBeta(att));

    // Second stage: flat to 20 kHz, the stop band from the stop edge on.
    std::size_t tapsB = KaiserTaps(att, (stopEdge_ - kPassBandHz) / midRate);
    tapsB = (tapsB + kTapAlign - 1) / kTapAlign * kTapAlign;
    tapsB_ = KaiserLowPass(tapsB, (stopEdge_ + kPassBandHz) / 2 / midRate, KaiserBeta(att));

    // Table j holds the sum over the eight bits of the byte j bytes before the
    // latest, each +1 or -1 times its tap; the earliest bit is the top one.
    tablesA_ = tapsA / 8;
    tableA_.assign(tablesA_ * 256, 0.0f);
    for (std::size_t j = 0; j < tablesA_; ++j) {
        for (int b = 0; b < 256; ++b) {
            double sum = 0;
            for (int k = 0; k < 8; ++k) {
                const double tap = tapsA_[8 * j + 7 - std::size_t(k)];
                sum += ((b >> (7 - k)) & 1) ? tap : -tap;
            }
            tableA_[j * 256 + std::size_t(b)] = static_cast<float>(sum);
        }
    }
    tapsBf_.assign(tapsB_.begin(), tapsB_.end());

    channels_ = channels;
    state_.resize(channels);
    Reset();
    return true;
}

void CDsdToPcmKernel::Reset()
{
    for (ChannelState& s : state_) {
        s.bytes.assign(tablesA_ - 1, kDsdIdleByte);
        s.mid.assign(tapsBf_.size() - factorB_, 0.0f);
        s.midStart = 0;
    }
}

std::size_t CDsdToPcmKernel::MaxOutput(std::size_t frames) const
{
    if (factorB_ == 0)
        return 0;
    return (frames * kGroupBytes + factorB_) / factorB_ + 1;
}

void CDsdToPcmKernel::ConvertChannel(ChannelState& s, std::size_t newBytes, std::int32_t* out,
                                     std::size_t& written)
{
    // First stage: one sample per byte, table by table over the whole run.
    const std::size_t hist = tablesA_ - 1;
    const std::size_t base = s.mid.size();
    s.mid.resize(base + newBytes);
    float* y = s.mid.data() + base;
    const std::uint8_t* e = s.bytes.data() + hist;
    for (std::size_t m = 0; m < newBytes; ++m)
        y[m] = TableSum(tableA_.data(), tablesA_, e + m);
    std::memmove(s.bytes.data(), s.bytes.data() + newBytes, hist);
    s.bytes.resize(hist);

    // Second stage: every factorB_-th window gives an output.
    const std::size_t n = tapsBf_.size();
    std::size_t start = s.midStart;
    while (start + n <= s.mid.size()) {
        out[written++] = DeviceWord(SymmetricDot(tapsBf_.data(), s.mid.data() + start, n));
        start += factorB_;
    }
    const std::size_t keep = s.mid.size() - std::min(start, s.mid.size());
    const std::size_t from = s.mid.size() - keep;
    std::memmove(s.mid.data(), s.mid.data() + from, keep * sizeof(float));
    s.mid.resize(keep);
    s.midStart = start - from;
}

std::size_t CDsdToPcmKernel::Convert(std::span<const std::uint8_t> interleaved,
                                     std::span<std::int32_t* const> out)
{
    if (channels_ == 0 || out.size() < channels_)
        return 0;
    const std::size_t stride = std::size_t{channels_} * kGroupBytes;
    const std::size_t frames = interleaved.size() / stride;
    std::size_t written = 0;
    for (std::size_t first = 0; first < frames; first += kFramesPerPass) {
        const std::size_t count = std::min(kFramesPerPass, frames - first);
        const std::size_t newBytes = count * kGroupBytes;
        std::size_t channelWritten = 0;
        for (std::uint32_t c = 0; c < channels_; ++c) {
            ChannelState& s = state_[c];
            const std::size_t hist = s.bytes.size();
            s.bytes.resize(hist + newBytes);
            const std::uint8_t* src = interleaved.data() + first * stride + c * kGroupBytes;
            std::uint8_t* dst = s.bytes.data() + hist;
            for (std::size_t f = 0; f < count; ++f, src += stride, dst += kGroupBytes)
                std::memcpy(dst, src, kGroupBytes);
            channelWritten = written;
            ConvertChannel(s, newBytes, out[c], channelWritten);
        }
        written = channelWritten;
    }
    return written;
}

}  // namespace velmar
