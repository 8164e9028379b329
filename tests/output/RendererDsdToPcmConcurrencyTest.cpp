// DSD converted to PCM by the renderer: decoded DSD blocks in, PCM capture
// files out, compared word for word with the conversion kernel's own output.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "output/CDsdToPcmKernel.h"
#include "output/RendererFixture.h"
#include "support/SigmaDelta.h"

namespace velmar::test {
namespace {

using RendererDsdToPcmConcurrencyTest = RendererTest;

// 88200 words of 32 bits are 2822400 bits a second for each channel, the value of kDsd64. The two
// must change together: the renderer is given the word rate and the kernel the bit rate.
constexpr std::uint32_t kDsd64Words = 88200;  // 32-bit DSD words per second
constexpr double kDsd64 = 2822400;

// Channel 0 carries hz and channel 1 twice that, so swapped channels cannot pass a comparison.
std::vector<std::uint8_t> DsdTone(double seconds, double hz, double amplitude)
{
    return ModulateDsd(5, kDsd64, 2, seconds, [&](std::size_t c, double t) {
        return amplitude * std::sin(2 * std::numbers::pi * (c ? hz * 2 : hz) * t);
    });
}

// What the kernel makes of the tracks played one after the other.
std::vector<std::vector<std::int32_t>> Expected(
    const std::vector<std::vector<std::uint8_t>>& tracks, std::vector<std::size_t>& perTrack)
{
    // One kernel converts the tracks in turn and is not configured again between them, so what it
    // carries over from one track reaches the next, as in a joined stream. From 2822400 bits to
    // 176400 samples a second is 16 to 1, so a 32-bit word stands for two samples.
    CDsdToPcmKernel k;
    EXPECT_TRUE(k.Configure(kDsd64, 176400, 2));
    std::vector<std::vector<std::int32_t>> out(2);
    for (const auto& t : tracks) {
        const std::size_t frames = t.size() / 8;
        std::vector<std::int32_t> a(k.MaxOutput(frames)), b(k.MaxOutput(frames));
        std::int32_t* ptrs[2] = {a.data(), b.data()};
        const std::size_t n = k.Convert(t, ptrs);
        out[0].insert(out[0].end(), a.begin(), a.begin() + std::ptrdiff_t(n));
        out[1].insert(out[1].end(), b.begin(), b.begin() + std::ptrdiff_t(n));
        perTrack.push_back(n);
    }
    return out;
}

// Compares as many frames as want holds and ignores what follows them, so the caller checks first
// that the file is at least that long.
std::size_t Mismatches(const CaptureFile& file, const std::vector<std::vector<std::int32_t>>& want)
{
    std::size_t bad = 0;
    for (std::size_t f = 0; f < want[0].size(); ++f)
        for (unsigned c = 0; c < 2; ++c)
            bad += file.Sample(f, c) != want[c][f];
    return bad;
}

TEST_F(RendererDsdToPcmConcurrencyTest, DsdTracksOfTheSameRateJoinAsOnePcmStream)
{
    SetDevice(kUnpacedDevice, 2);
    MakeRenderer();
    const auto a = DsdTone(0.15, 1000, 0.5);
    // The second track's blocks end in the middle of a frame: that rest is dropped.
    auto b = DsdTone(0.1, 3000, 0.25);
    std::vector<std::size_t> perTrack;
    const auto want = Expected({a, b}, perTrack);
    // Added after Expected has run, so want comes from whole frames. Five bytes are less than the
    // eight of a frame and must give no extra output.
    b.resize(b.size() + 5, 0xFF);
    renderer_->PrepareSlot(2, 8, true, 0, kDsd64Words, true);
    renderer_->PrepareSlot(2, 8, true, 1, kDsd64Words, true);
    // The kernel got each track in one call, while the renderer gets it in blocks of 777 and 2048
    // frames, so equal words also show that the cuts leave no trace.
    PushTrack(0, a, kSampleFormatDsd32, 2, kDsd64Words, 777);
    PushTrack(1, b, kSampleFormatDsd32, 2, kDsd64Words, 2048);
    StartConverted(32, kDsd64Words, ChunksFor(perTrack[0]), ChunksFor(perTrack[1]));

    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 0u);  // joined
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 1u);
    renderer_->StopOutput(false);

    const auto opens = LogLines("open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].rfind("open 176400 pcm 2", 0), 0u) << opens[0];
    const CaptureFile file = LastCapture();
    ASSERT_FALSE(file.dsd);
    ASSERT_EQ(file.rate, 176400u);
    ASSERT_GE(file.Frames(), want[0].size());
    EXPECT_EQ(Mismatches(file, want), 0u);
    for (std::uint64_t f = want[0].size(); f < file.Frames(); ++f)
        ASSERT_EQ(file.Sample(f, 0), 0) << f;
    // The words are the tone, at the level the DSD carried.
    std::vector<std::int32_t> first(want[0].begin() + 2000, want[0].begin() + 24000);
    // The words end at 24000, inside the first track: 0.15 s at 176400 is about 26460 samples. An
    // amplitude of 0.5 is 20 * log10(0.5) = -6.02 dB.
    EXPECT_NEAR(AnalyseTone(WordsToSamples(first), 176400, 1000, 20, 20000).levelDb, -6.02, 0.1);
    EXPECT_TRUE(errors_.Texts().empty());
}

TEST_F(RendererDsdToPcmConcurrencyTest, PcmAtTheConversionRateJoinsAConvertedDsdTrack)
{
    SetDevice(kUnpacedDevice, 2);
    MakeRenderer();
    const auto a = DsdTone(0.1, 1000, 0.5);
    const auto pcm = MakePcm16(9000, 2, 5);
    std::vector<std::size_t> perTrack;
    const auto want = Expected({a}, perTrack);
    renderer_->PrepareSlot(2, 8, true, 0, kDsd64Words, true);
    // Four bytes a frame here, two 16-bit samples. The rate equals the one the DSD is converted
    // to, which lets both tracks share one open device.
    renderer_->PrepareSlot(2, 4, true, 1, 176400, false);
    PushTrack(0, a, kSampleFormatDsd32, 2, kDsd64Words);
    PushTrack(1, pcm, kSampleFormatPcm16, 2, 176400);
    StartConverted(32, kDsd64Words, ChunksFor(perTrack[0]), ChunksFor(9000));

    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 0u);
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 1u);
    renderer_->StopOutput(false);

    EXPECT_EQ(LogLines("open").size(), 1u);
    const CaptureFile file = LastCapture();
    const std::size_t n = want[0].size();
    ASSERT_GE(file.Frames(), n + 9000);
    EXPECT_EQ(Mismatches(file, want), 0u);
    // The PCM has to begin right at frame n. Widening to 32 bits puts the 16-bit sample in the
    // upper half: frame 0 of channel 1 is -17656 and must be captured as -1157103616.
    for (std::size_t f = 0; f < 9000; ++f)
        ASSERT_EQ(file.Sample(n + f, 1), Pcm16At(pcm, 2, f, 1) * 65536) << f;
}

TEST_F(RendererDsdToPcmConcurrencyTest, DsdThatCannotBeConvertedIsRefused)
{
    struct Case {
        const char* name;
        std::uint32_t channels;
        double wordRate;
    };
    // The first three fail on their rate: 132300, 96000 and 1411200 words a second. The last keeps
    // the plain DSD64 rate, so its channel count is the one thing left to refuse.
    const Case cases[] = {
        {"dsd96", 2, kDsd64Words * 1.5},
        {"48k_family", 2, 96000},
        {"dsd1024", 2, kDsd64Words * 16},
        {"nine_channels", 9, kDsd64Words},
    };
    SetDevice(kUnpacedDevice, 2);
    MakeRenderer();
    std::size_t reported = 0;
    for (const Case& c : cases) {
        renderer_->PrepareSlot(c.channels, c.channels * 4, false, 0, c.wordRate, true);
        EXPECT_EQ(renderer_->StartOutput(32, false, c.wordRate), -1) << c.name;
        const auto texts = errors_.Texts();
        ASSERT_EQ(texts.size(), ++reported) << c.name;
        EXPECT_NE(texts.back().find(u"DSD"), std::u16string::npos) << c.name;
        // The message gives the rate in bits: 132300 * 32 = 4233600 for the first case.
        const auto bits = std::to_string(static_cast<long long>(c.wordRate * 32));
        EXPECT_NE(texts.back().find(std::u16string(bits.begin(), bits.end())), std::u16string::npos)
            << c.name;
        const auto posted = Posted();
        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(posted.back().message, kMsgTrackEnded) << c.name;
        EXPECT_FALSE(renderer_->IsRunning());
    }
    EXPECT_TRUE(ListCaptureFiles(CaptureFolder()).empty());
}

TEST_F(RendererDsdToPcmConcurrencyTest, BridgeDevicesTakeConvertedDsdOnly)
{
    // No bridge library is loaded here: a DSD track that gets past the
    // transport check fails to open the device (25024) instead of being refused.
    struct Case {
        int mode;
        bool refusedAsDsd;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{7, true}}) {
        SetDevice(u"WASAPI: Speakers", c.mode);
        MakeRenderer();
        renderer_->PrepareSlot(2, 8, false, 0, kDsd64Words, true);
        // Starting fails in every round, so the return value cannot tell a refusal from a failed
        // open. The text can, by naming the bit rate 88200 * 32 = 2822400.
        EXPECT_NE(renderer_->StartOutput(32, false, kDsd64Words), 0);
        const auto texts = errors_.Texts();
        ASSERT_FALSE(texts.empty());
        const bool refused = texts.back().find(u"2822400") != std::u16string::npos;
        EXPECT_EQ(refused, c.refusedAsDsd) << "mode " << c.mode;
        DropRenderer();
    }
}

}  // namespace
}  // namespace velmar::test
