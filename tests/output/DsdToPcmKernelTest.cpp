/*
 * Checks a DSD to PCM converter in two ways. The design tests configure a kernel, read back the
 * taps of its two filter stages and compute the combined response without converting a sample. The
 * other tests feed it a bit stream, usually a sine put through a sigma-delta modulator, and
 * measure the level, the noise or the exact words that come out. ConvertAll sizes the outputs and
 * makes the call, Settled drops the filters' start-up, and Tone chains both behind a fresh kernel.
 * A kernel has to be configured before it converts, and it carries state from one call to the next
 * until it is reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "output/CDsdToPcmKernel.h"
#include "output/FirDesign.h"
#include "support/SigmaDelta.h"

namespace velmar {
namespace {

using test::AnalyseTone;
using test::ModulateDsd;
using test::WordsToSamples;

// This is 64 times 44100. The higher rates in the tables are written as multiples of it, so kDsd64
// * 8 is 22579200.
constexpr double kDsd64 = 2822400;
constexpr double kHalfScaleDb = -6.0206;  // 20 log10(0.5)

// Converts interleaved DSD in one call; words of each channel.
std::vector<std::vector<std::int32_t>> ConvertAll(CDsdToPcmKernel& kernel,
                                                  const std::vector<std::uint8_t>& dsd)
{
    // A frame is four bytes, or 32 one-bit samples, for each channel, so eight bytes in stereo.
    // The division drops a trailing part of a frame.
    const std::size_t frames = dsd.size() / (kernel.Channels() * 4);
    // MaxOutput is an upper bound on what the call may write, so each vector starts at that size
    // and is cut to the returned count afterwards.
    std::vector<std::vector<std::int32_t>> out(kernel.Channels(),
                                               std::vector<std::int32_t>(kernel.MaxOutput(frames)));
    std::vector<std::int32_t*> ptrs;
    for (auto& v : out)
        ptrs.push_back(v.data());
    const std::size_t n = kernel.Convert(dsd, ptrs);
    for (auto& v : out)
        v.resize(n);
    return out;
}

// Samples of one channel after the filters have settled.
std::vector<double> Settled(const std::vector<std::int32_t>& words, double pcmRate)
{
    // Ten milliseconds are skipped, about 1764 samples at 176400 Hz. The min below keeps erase
    // inside the vector when the output is shorter than that.
    const auto skip = static_cast<std::size_t>(pcmRate * 0.01);
    std::vector<double> x = WordsToSamples(words);
    x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(std::min(skip, x.size())));
    return x;
}

// Modulates a sine to mono DSD, converts it with a new kernel and returns the settled samples. The
// checks inside are EXPECT because a function that returns a value cannot use ASSERT, so a failed
// Configure or an unstable modulator is recorded and the measurement still runs.
std::vector<double> Tone(double dsdRate, double pcmRate, double hz, double amplitude,
                         double seconds = 0.4, int order = 5)
{
    CDsdToPcmKernel kernel;
    EXPECT_TRUE(kernel.Configure(dsdRate, pcmRate, 1));
    bool stable = false;
    const auto dsd = ModulateDsd(
        order, dsdRate, 1, seconds,
        [&](std::size_t, double t) { return amplitude * std::sin(2 * std::numbers::pi * hz * t); },
        &stable);
    EXPECT_TRUE(stable);
    return Settled(ConvertAll(kernel, dsd)[0], pcmRate);
}

// ---- the design -------------------------------------------------------------

struct RateCase {
    double dsdRate;
    double pcmRate;
};

// Googletest accepts only letters, digits and underscores in these names and needs them to be
// unique. 2822400 divided by 44100 is 64, so the first case becomes dsd64_to_88200.
std::string RateName(const ::testing::TestParamInfo<RateCase>& info)
{
    return "dsd" + std::to_string(int(info.param.dsdRate / 44100)) + "_to_" +
           std::to_string(int(info.param.pcmRate));
}

class DsdToPcmDesign : public ::testing::TestWithParam<RateCase> {};

// The cascade's response at the DSD rate: the first stage times the second,
// which repeats at every multiple of the middle rate.
double CascadeDb(const CDsdToPcmKernel& k, double hz)
{
    // The first stage lowers the rate by eight, so the second stage's taps run at 352800 Hz when
    // the input is DSD64.
    const double midRate = k.DsdRate() / 8;
    const double a = MagnitudeAt(k.FirstStageTaps(), hz / k.DsdRate());
    // MagnitudeAt takes a fraction of the sampling rate. For 1000000 Hz and a middle rate of
    // 352800 Hz, fmod leaves 294400 Hz, which is about 0.834 of that rate.
    const double b = MagnitudeAt(k.SecondStageTaps(), std::fmod(hz, midRate) / midRate);
    // The floor of 1e-30, or -600 dB, keeps log10 away from zero where a stage has an exact null.
    return 20 * std::log10(std::max(a * b, 1e-30));
}

TEST_P(DsdToPcmDesign, FlatPassBandAndDeepStopBand)
{
    const RateCase c = GetParam();
    CDsdToPcmKernel k;
    ASSERT_TRUE(k.Configure(c.dsdRate, c.pcmRate, 2));

    // Pass band: each stage is designed for 115 dB, a ripple of about 1.5e-5
    // dB; the cascade stays within 2.6e-5 to 4.6e-5 dB at every rate (the
    // design is computed, so these figures do not vary), and twice any of
    // them fails here.
    double ripple = 0;
    for (double hz = 0; hz <= 20000; hz += 50)
        ripple = std::max(ripple, std::abs(CascadeDb(k, hz)));
    EXPECT_LT(ripple, 0.00005) << "pass-band ripple " << ripple << " dB";

    // Everything above the output's Nyquist frequency, to half the DSD rate,
    // on a grid finer than the narrowest lobe of either stage.
    const double lobe = std::min(k.DsdRate() / double(k.FirstStageTaps().size()),
                                 k.DsdRate() / 8 / double(k.SecondStageTaps().size()));
    // The start value lies far below both limits, so the first grid point above -400 dB replaces
    // it and worstHz then names a real frequency.
    double worst = -400;
    double worstHz = 0;
    // The scan starts at the output's Nyquist frequency, 44100 Hz for 88200 Hz output, because
    // whatever remains above it folds back into the result. Six points for each lobe keep a peak
    // from slipping between two of them.
    for (double hz = c.pcmRate / 2; hz <= c.dsdRate / 2; hz += lobe / 6) {
        const double db = CascadeDb(k, hz);
        if (db > worst) {
            worst = db;
            worstHz = hz;
        }
    }
    RecordProperty("ripple_db", std::to_string(ripple));
    RecordProperty("stop_db", std::to_string(worst));
    EXPECT_LE(worst, -100.0) << "at " << worstHz << " Hz";
    // The design keeps a margin over the figure asked for (and the 20 dB of
    // a weaker design would not fit in it).
    EXPECT_LE(worst, -108.0) << "at " << worstHz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, DsdToPcmDesign,
    ::testing::Values(RateCase{kDsd64, 88200}, RateCase{kDsd64, 176400}, RateCase{kDsd64, 352800},
                      RateCase{kDsd64 * 2, 88200}, RateCase{kDsd64 * 2, 176400},
                      RateCase{kDsd64 * 2, 352800}, RateCase{kDsd64 * 4, 176400},
                      RateCase{kDsd64 * 4, 352800}, RateCase{kDsd64 * 8, 88200},
                      RateCase{kDsd64 * 8, 176400}, RateCase{kDsd64 * 8, 352800}),
    RateName);

// ---- measured through the kernel ---------------------------------------------

class DsdToPcmLevel : public ::testing::TestWithParam<RateCase> {};

// A sine of half modulation has to come out at 20 log10(0.5) relative to full scale, whatever the
// pair of rates. The tolerance of 0.1 dB is a gain error of a little over one per cent.
TEST_P(DsdToPcmLevel, HalfModulationIsMinusSixDecibels)
{
    const RateCase c = GetParam();
    const std::vector<double> x = Tone(c.dsdRate, c.pcmRate, 1000, 0.5, 0.3);
    const test::ToneFit fit = AnalyseTone(x, c.pcmRate, 1000, 20, 20000);
    RecordProperty("level_db", std::to_string(fit.levelDb));
    EXPECT_NEAR(fit.levelDb, kHalfScaleDb, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Rates, DsdToPcmLevel,
                         ::testing::Values(RateCase{kDsd64, 88200}, RateCase{kDsd64, 176400},
                                           RateCase{kDsd64, 352800}, RateCase{kDsd64 * 2, 176400},
                                           RateCase{kDsd64 * 4, 176400},
                                           RateCase{kDsd64 * 8, 176400}),
                         RateName);

// The tones run for 0.6 s, longer than Tone's default, because the lowest needs it: after the 10
// ms skip, 20 Hz still has nearly twelve periods to fit.
TEST(DsdToPcmKernel, PassBandIsFlatFromTwentyHertzToTwentyKilohertz)
{
    for (double hz : {20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0}) {
        const std::vector<double> x = Tone(kDsd64, 176400, hz, 0.5, 0.6);
        const test::ToneFit fit = AnalyseTone(x, 176400, hz, 10, 20000);
        RecordProperty("level_db_" + std::to_string(int(hz)), std::to_string(fit.levelDb));
        EXPECT_NEAR(fit.levelDb, kHalfScaleDb, 0.1) << hz << " Hz";
    }
}

TEST(DsdToPcmKernel, ThdPlusNoiseOfMinusSixDecibelsAtOneKilohertz)
{
    struct Case {
        int order;
        double pcmRate;
    };
    for (const Case c : {Case{5, 176400}, Case{5, 88200}, Case{7, 176400}}) {
        const std::vector<double> x = Tone(kDsd64, c.pcmRate, 1000, 0.5, 0.6, c.order);
        const test::ToneFit fit = AnalyseTone(x, c.pcmRate, 1000, 20, 20000);
        EXPECT_LT(fit.thdNDb, -100.0) << "order " << c.order << " at " << c.pcmRate;
        // The key holds both order and rate, as in thdn_order5_176400. Googletest keeps one value
        // for each key, so a shared key would leave just the last case.
        RecordProperty(
            "thdn_order" + std::to_string(c.order) + "_" + std::to_string(int(c.pcmRate)),
            std::to_string(fit.thdNDb));
    }
}

TEST(DsdToPcmKernel, LargestModulationDoesNotClip)
{
    // 80 % modulation, 4 dB over the reference level: a fifth-order modulator
    // with a gentler noise shape (out-of-band gain 1.25) still carries it.
    for (double hz : {1000.0, 10000.0, 19000.0}) {
        CDsdToPcmKernel kernel;
        ASSERT_TRUE(kernel.Configure(kDsd64, 176400, 1));
        bool stable = false;
        const auto dsd = ModulateDsd(
            5, kDsd64, 1, 0.2,
            [&](std::size_t, double t) { return 0.8 * std::sin(2 * std::numbers::pi * hz * t); },
            &stable, 1.25);
        ASSERT_TRUE(stable);
        const auto words = ConvertAll(kernel, dsd)[0];
        // The search covers the whole output, start-up included, so an overshoot while the filters
        // fill would be caught as well.
        const auto [lo, hi] = std::minmax_element(words.begin(), words.end());
        EXPECT_LT(*hi, 0x7FFFFF00) << hz << " Hz";
        EXPECT_GT(*lo, static_cast<std::int32_t>(0x80000000u)) << hz << " Hz";
        // 0x60000000 is 0.75 of full scale and the tone should peak near 0.8, so a silent or badly
        // attenuated output fails here even though it passes the two clipping checks.
        EXPECT_GT(*hi, 0x60000000) << hz << " Hz";  // the tone is there
    }
}

TEST(DsdToPcmKernel, FullScaleStreamsSaturateWithoutWrapping)
{
    struct Case {
        std::uint8_t byte;
        std::int32_t settled;
    };
    // 0xFF is all ones and 0x00 all zeros, the two extremes of a DSD stream. 0x96 has four ones in
    // its eight bits, so it averages to silence. The positive limit is 0x7FFFFF00 because the low
    // eight bits of a word stay clear.
    for (const Case c : {Case{0xFF, 0x7FFFFF00}, Case{0x00, static_cast<std::int32_t>(0x80000000u)},
                         Case{0x96, 0}}) {
        CDsdToPcmKernel kernel;
        ASSERT_TRUE(kernel.Configure(kDsd64, 176400, 2));
        const std::vector<std::uint8_t> dsd(2 * 4 * 20000, c.byte);
        const auto out = ConvertAll(kernel, dsd);
        for (const auto& words : out) {
            ASSERT_GT(words.size(), 1000u);
            // Past the step the stream holds the value; before it, no sample
            // has the other sign's full scale (a wrapped sum would).
            EXPECT_NEAR(double(words.back()), double(c.settled), 256.0);
            for (std::int32_t w : words) {
                if (c.settled > 0) {
                    // 1 << 29 is a quarter of full scale. That leaves room for the ringing, while
                    // a sum that wrapped would land near the opposite limit and fail.
                    ASSERT_GE(w, -(1 << 29));  // the step rings by about 9 %
                } else if (c.settled < 0) {
                    ASSERT_LE(w, 1 << 29);
                } else {
                    ASSERT_LE(std::abs(w), 256);
                }
            }
        }
    }
}

// Converts the same stereo stream once in a single call and once in random cuts, and demands
// identical words and lengths. This holds only if the kernel carries its filter history and its
// decimation phase across calls.
TEST(DsdToPcmKernel, OutputDoesNotDependOnHowTheStreamIsCut)
{
    CDsdToPcmKernel whole;
    ASSERT_TRUE(whole.Configure(kDsd64 * 2, 176400, 2));
    // The channels carry 440 Hz and 3000 Hz, so exchanging them at a cut would also break the
    // comparison.
    const auto dsd = ModulateDsd(5, kDsd64 * 2, 2, 0.05, [](std::size_t c, double t) {
        return 0.4 * std::sin(2 * std::numbers::pi * (c ? 3000 : 440) * t);
    });
    const auto expected = ConvertAll(whole, dsd);

    CDsdToPcmKernel pieces;
    ASSERT_TRUE(pieces.Configure(kDsd64 * 2, 176400, 2));
    std::mt19937 rng(7);
    std::vector<std::vector<std::int32_t>> got(2);
    std::size_t at = 0;
    const std::size_t frameBytes = 8;
    while (at < dsd.size()) {
        // 0 frames, 1 frame and runs longer than one pass of the kernel.
        const std::size_t frames = std::uniform_int_distribution<std::size_t>(0, 5000)(rng) % 3 == 0
                                       ? rng() % 2
                                       : rng() % 5000;
        // Cuts fall on whole eight-byte frames, since bytes of a partial frame would not be
        // converted. The last run is limited to what is left; a run of zero frames leaves the
        // position alone and the loop draws again.
        const std::size_t bytes = std::min(frames * frameBytes, dsd.size() - at);
        // The size comes from the frames drawn, before the limit to the remaining bytes, so the
        // buffers are never too small for the call.
        std::vector<std::int32_t> a(pieces.MaxOutput(frames));
        std::vector<std::int32_t> b(pieces.MaxOutput(frames));
        std::int32_t* ptrs[2] = {a.data(), b.data()};
        const std::size_t n = pieces.Convert(std::span(dsd).subspan(at, bytes), std::span(ptrs, 2));
        ASSERT_LE(n, a.size());
        got[0].insert(got[0].end(), a.begin(), a.begin() + std::ptrdiff_t(n));
        got[1].insert(got[1].end(), b.begin(), b.begin() + std::ptrdiff_t(n));
        at += bytes;
    }
    EXPECT_EQ(got, expected);

    // After a reset the same stream gives the same words again.
    pieces.Reset();
    EXPECT_EQ(ConvertAll(pieces, dsd), expected);
}

TEST(DsdToPcmKernel, EachOfEightChannelsKeepsItsOwnSignal)
{
    for (std::uint32_t channels : {1u, 8u}) {
        CDsdToPcmKernel kernel;
        ASSERT_TRUE(kernel.Configure(kDsd64, 88200, channels));
        // Amplitudes rise from 0.05 on channel 0 to 0.40 on channel 7, all at one frequency and in
        // phase. A leak or an exchange between channels therefore shifts a measured amplitude, and
        // the tolerance of 0.0005 is a hundredth of the step between neighbours.
        const auto dsd = ModulateDsd(5, kDsd64, channels, 0.2, [](std::size_t c, double t) {
            return 0.05 * double(c + 1) * std::sin(2 * std::numbers::pi * 1000 * t);
        });
        const auto out = ConvertAll(kernel, dsd);
        ASSERT_EQ(out.size(), channels);
        for (std::uint32_t c = 0; c < channels; ++c) {
            const auto fit = AnalyseTone(Settled(out[c], 88200), 88200, 1000, 20, 20000);
            EXPECT_NEAR(fit.amplitude, 0.05 * (c + 1), 0.0005) << "channel " << c;
        }
    }
}

TEST(DsdToPcmKernel, RefusesWhatItCannotConvert)
{
    struct Case {
        const char* name;
        double dsdRate;
        double pcmRate;
        std::uint32_t channels;
        bool ok;
    };
    // Each refused row breaks one rule: a channel count outside one to eight, a DSD rate that is
    // not 64, 128, 256 or 512 times 44100, or an unsupported PCM rate. The zero row breaks both
    // rate rules.
    const Case cases[] = {
        {"dsd64", kDsd64, 176400, 2, true},
        {"dsd512_mono", kDsd64 * 8, 352800, 1, true},
        {"eight_channels", kDsd64, 88200, 8, true},
        {"dsd64_at_its_limit", kDsd64, 352800, 2, true},
        {"no_channels", kDsd64, 176400, 0, false},
        {"nine_channels", kDsd64, 176400, 9, false},
        {"48k_family", 64 * 48000.0, 176400, 2, false},
        {"dsd96", kDsd64 * 1.5, 176400, 2, false},
        {"dsd1024", kDsd64 * 16, 176400, 2, false},
        {"dsd32", kDsd64 / 2, 88200, 2, false},
        {"odd_pcm_rate", kDsd64, 96000, 2, false},
        {"zero", 0, 0, 2, false},
    };
    for (const Case& c : cases) {
        CDsdToPcmKernel kernel;
        EXPECT_EQ(kernel.Configure(c.dsdRate, c.pcmRate, c.channels), c.ok) << c.name;
        EXPECT_EQ(kernel.Configured(), c.ok) << c.name;
        // A kernel that refused converts nothing and writes nothing.
        std::vector<std::uint8_t> dsd(8 * 4 * 100, 0x69);
        // The fill value 0x1234 makes a stray write visible, even one of zeros.
        std::vector<std::int32_t> sink(1000 * 8, 0x1234);
        std::vector<std::int32_t*> ptrs(8);
        for (int i = 0; i < 8; ++i)
            ptrs[std::size_t(i)] = sink.data() + i * 1000;
        const std::size_t n = kernel.Convert(dsd, ptrs);
        if (!c.ok) {
            EXPECT_EQ(n, 0u) << c.name;
            EXPECT_TRUE(std::all_of(sink.begin(), sink.end(), [](auto w) { return w == 0x1234; }))
                << c.name;
        }
    }
    // A supported DSD rate maps to 176400 Hz. Zero is the answer for a rate the kernel does not
    // take, here three times DSD64.
    EXPECT_EQ(CDsdToPcmKernel::PcmRateFor(kDsd64), 176400.0);
    EXPECT_EQ(CDsdToPcmKernel::PcmRateFor(kDsd64 * 8), 176400.0);
    EXPECT_EQ(CDsdToPcmKernel::PcmRateFor(kDsd64 * 3), 0.0);
}

TEST(DsdToPcmKernel, EmptyAndPartialInputGiveOnlyWholeFrames)
{
    CDsdToPcmKernel kernel;
    ASSERT_TRUE(kernel.Configure(kDsd64, 176400, 2));
    std::vector<std::int32_t> a(64), b(64);
    std::int32_t* ptrs[2] = {a.data(), b.data()};
    EXPECT_EQ(kernel.Convert({}, ptrs), 0u);
    // Seven bytes: less than one frame of two channels.
    const std::vector<std::uint8_t> partial(7, 0xFF);
    EXPECT_EQ(kernel.Convert(partial, ptrs), 0u);
    // Too few outputs offered: nothing is converted.
    const std::vector<std::uint8_t> frames(8 * 100, 0x96);
    EXPECT_EQ(kernel.Convert(frames, std::span(ptrs, 1)), 0u);
    // Two DSD bytes per channel make one output at 176400 Hz from DSD64.
    const std::vector<std::uint8_t> four(8 * 4, 0x96);
    std::size_t total = 0;
    for (int i = 0; i < 8; ++i)
        total += kernel.Convert(four, ptrs);
    // Eight calls of four frames give 16 bytes per channel each, hence eight outputs a call and 64
    // in all. The count is exact from the first call, so the kernel holds back no outputs while
    // its filters fill.
    EXPECT_EQ(total, 8u * 4 * 4 / 2);
    EXPECT_TRUE(std::all_of(a.begin(), a.begin() + 4, [](auto w) { return std::abs(w) <= 256; }));
}

}  // namespace
}  // namespace velmar
