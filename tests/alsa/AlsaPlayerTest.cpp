// Through the whole program: toolkit, player, renderer and the ALSA driver
// into the test DACs.

#include <algorithm>
#include <cmath>

#include "alsa/AlsaTestDevices.h"
#include "core/EngineStrings.h"
#include "core/ErrorTexts.h"
#include "output/CDsdToPcmKernel.h"
#include "platform/CModule.h"
#include "player/PlayerFixture.h"
#include "plugins/DsdFixtures.h"

namespace velmar::test {
namespace {

constexpr std::uint32_t kRate = 44100;

class AlsaPlayerTest : public PlayerTest {
protected:
    void UseDevice(const std::u16string& name)
    {
        settings_.device = name;
        Apply(false);
    }
    void PlayToTheEnd()
    {
        ASSERT_EQ(TkPlay(), 0);
        ASSERT_TRUE(WaitForStops(1));
    }
};

std::int32_t LoadLe(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= std::uint32_t{bytes[at + i]} << (8 * i);
    return static_cast<std::int32_t>(v << (32 - 8 * size));
}

// Frames of the recording (samples of `size` bytes, top-aligned) that match
// the signal from its first frame on, after the leading silence.
std::uint64_t MatchedSignalFrames(const std::vector<std::uint8_t>& bytes, std::size_t size,
                                  std::uint64_t frames)
{
    const std::size_t frameBytes = 2 * size;
    std::size_t at = 0;
    while (at + frameBytes <= bytes.size() && LoadLe(bytes, at, size) == 0 &&
           LoadLe(bytes, at + size, size) == 0)
        at += frameBytes;
    std::uint64_t f = 0;
    for (; f < frames && at + frameBytes <= bytes.size(); ++f, at += frameBytes) {
        for (unsigned c = 0; c < 2; ++c) {
            const auto want = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(static_cast<std::uint16_t>(SignalSample(f, c))) << 16);
            if (LoadLe(bytes, at + c * size, size) != want)
                return f;
        }
    }
    return f;
}

TEST_F(AlsaPlayerTest, WavArrivesBitExactAsS32)
{
    UseDevice(u"Test DAC (velmar_dac)");
    AddSignalTracks({kRate});
    PlayToTheEnd();
    EXPECT_TRUE(reports_.Errors().empty());
    EXPECT_EQ(MatchedSignalFrames(ReadRecording("velmar_dac.raw"), 4, kRate), kRate);
}

TEST_F(AlsaPlayerTest, SixteenBitDeviceTakes16BitTracks)
{
    UseDevice(u"Test DAC (velmar_s16)");
    AddSignalTracks({kRate / 2});
    PlayToTheEnd();
    EXPECT_TRUE(reports_.Errors().empty());
    EXPECT_EQ(MatchedSignalFrames(ReadRecording("velmar_s16.raw"), 2, kRate / 2), kRate / 2);
}

TEST_F(AlsaPlayerTest, SixteenBitDeviceRefuses24BitTracks)
{
    UseDevice(u"Test DAC (velmar_s16)");
    Bytes data;
    for (std::uint64_t f = 0; f < kRate / 4; ++f)
        for (unsigned c = 0; c < 2; ++c)
            PutLe(data, 0x123456u + f * 2 + c, 3);
    WriteBytes(dir_ / "deep.wav",
               Riff(Join({Chunk("fmt ", FmtBody(1, 2, kRate, 24)), Chunk("data", data)})));
    Add(dir_ / "deep.wav");
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !reports_.Errors().empty(); }));
    const std::string text = Utf16ToUtf8(reports_.Errors().front());
    EXPECT_EQ(text,
              "Playback device does not support source media format (device = Test DAC "
              "(velmar_s16) / PCM / 44100 [Hz])");
    ASSERT_TRUE(WaitUntil([&] { return Toolkit().playState.load() == 0; }));
}

bool PluginsBuilt()
{
    return std::filesystem::exists(ModuleFolder() / "Plugin" / "dsf-reader.ppi");
}

// A DSF or DSDIFF track played to a DAC that takes only PCM, converted: the
// recording holds the kernel's words for the stream (within one 24-bit step,
// since the lead-in silence leaves the filters not quite at rest).
class AlsaDsdToPcmTest : public AlsaPlayerTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(AlsaDsdToPcmTest, IsConvertedForAPcmOnlyDac)
{
    if (!PluginsBuilt())
        GTEST_SKIP() << "the reader plug-ins are not built in this build";
    const DsdStream stream = MakeStream(2, 2822400 / 8 / 4, 2822400, 23);  // 0.25 s of DSD64
    std::vector<std::uint8_t> interleaved;
    for (std::size_t i = 0; i < stream.Bytes(); i += 4)
        for (unsigned ch = 0; ch < 2; ++ch)
            interleaved.insert(interleaved.end(), stream.channels[ch].begin() + std::ptrdiff_t(i),
                               stream.channels[ch].begin() + std::ptrdiff_t(i + 4));
    CDsdToPcmKernel kernel;
    ASSERT_TRUE(kernel.Configure(2822400, 176400, 2));
    std::vector<std::int32_t> l(kernel.MaxOutput(interleaved.size() / 8)), r(l.size());
    std::int32_t* ptrs[2] = {l.data(), r.data()};
    const std::size_t n = kernel.Convert(interleaved, ptrs);
    ASSERT_GT(n, 1000u);

    const std::string file = GetParam();
    WriteBytes(dir_ / file, file == "a.dsf" ? BuildDsf(stream) : BuildDff(stream));
    Add(dir_ / file);
    settings_.decodeMode = 2;
    UseDevice(u"Test DAC (velmar_pcm)");
    PlayToTheEnd();
    EXPECT_TRUE(reports_.Errors().empty());
    const std::vector<std::uint8_t> rec = ReadRecording("velmar_pcm.raw");
    const std::size_t frames = rec.size() / 8;
    const auto near = [&](std::size_t frame, std::size_t i) {
        return std::abs(double(LoadLe(rec, frame * 8, 4)) - double(l[i])) <= 256 &&
               std::abs(double(LoadLe(rec, frame * 8 + 4, 4)) - double(r[i])) <= 256;
    };
    // Where the track begins: the first frame from which 64 words match.
    std::size_t begin = 0;
    for (; begin + n <= frames; ++begin) {
        std::size_t i = 0;
        while (i < 64 && near(begin + i, i))
            ++i;
        if (i == 64)
            break;
    }
    ASSERT_LE(begin + n, frames) << "the converted words were not found";
    std::size_t matched = 0;
    while (matched < n && near(begin + matched, matched))
        ++matched;
    EXPECT_EQ(matched, n);
}

INSTANTIATE_TEST_SUITE_P(Files, AlsaDsdToPcmTest, ::testing::Values("a.dsf", "a.dff"),
                         [](const auto& info) {
                             return std::string(info.param) == "a.dsf" ? "dsf" : "dsdiff";
                         });

TEST_F(AlsaPlayerTest, DsfArrivesBitExactAsNativeDsdAndAsDop)
{
    if (!PluginsBuilt())
        GTEST_SKIP() << "the reader plug-ins are not built in this build";
    const DsdStream stream = MakeStream(2, 2822400 / 8 / 2, 2822400, 11);  // 0.5 s of DSD64
    WriteBytes(dir_ / "a.dsf", BuildDsf(stream));
    Add(dir_ / "a.dsf");
    const std::size_t bytes = stream.Bytes();

    settings_.decodeMode = 1;  // native: DSD_U32_BE, four bytes of a channel per frame
    UseDevice(u"Test DAC (velmar_dac)");
    PlayToTheEnd();
    EXPECT_TRUE(reports_.Errors().empty());
    std::vector<std::uint8_t> rec = ReadRecording("velmar_dac.raw");
    std::size_t at = 0;
    while (at + 8 <= rec.size() &&
           std::all_of(rec.begin() + at, rec.begin() + at + 8, [](auto b) { return b == 0x96; }))
        at += 8;
    ASSERT_GE(rec.size(), at + bytes * 2);
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::size_t frame = at + (i / 4) * 8;
        for (unsigned ch = 0; ch < 2; ++ch)
            ASSERT_EQ(rec[frame + ch * 4 + i % 4], stream.channels[ch][i])
                << "channel " << ch << " byte " << i;
    }

    settings_.decodeMode = 0;  // DSD over PCM: S32_LE words at 176400 Hz
    UseDevice(u"Test DAC (velmar_dac)");
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(2));
    rec = ReadRecording("velmar_dac.raw");
    ASSERT_EQ(rec.size() % 8, 0u);
    std::size_t begin = 0;
    while (begin < rec.size() && LoadLe(rec, begin, 4) == 0)
        begin += 8;
    std::size_t end = rec.size();
    while (end > begin && LoadLe(rec, end - 8, 4) == 0)
        end -= 8;
    ASSERT_LT(begin, end);
    const auto marker = [&](std::size_t frameAt) { return rec[frameAt + 3]; };
    const std::uint8_t first = marker(begin);
    for (std::size_t f = begin; f < end; f += 8) {
        const bool even = ((f - begin) / 8) % 2 == 0;
        ASSERT_EQ(marker(f), even == (first == 0x05) ? 0x05 : 0xFA) << "frame " << (f - begin) / 8;
    }
    // The music follows the 0.1 s lead-in (8820 DSD words, two DoP words each).
    const std::size_t music = begin + 8820 * 2 * 8;
    ASSERT_GE(end, music + bytes / 2 * 8);
    for (std::size_t k = 0; k < bytes / 2; ++k) {
        for (unsigned ch = 0; ch < 2; ++ch) {
            const std::size_t w = music + k * 8 + ch * 4;
            ASSERT_EQ(rec[w + 2], stream.channels[ch][2 * k]) << "frame " << k;
            ASSERT_EQ(rec[w + 1], stream.channels[ch][2 * k + 1]) << "frame " << k;
            ASSERT_EQ(rec[w], 0u);
        }
    }
    // After the last word the DAC is kept in DSD mode with idle words.
    const std::size_t after = music + bytes / 2 * 8;
    ASSERT_LT(after, end);
    for (std::size_t w = after; w < end; w += 4)
        ASSERT_EQ(LoadLe(rec, w, 4) & 0xFFFFFF, 0x696900u) << "word " << (w - after) / 4;
}

// What a listener hears on a DAC that drops its ring at every stop: all of
// the track, to its last frame, with no pause, and with two pauses while the
// ring is full of music.
class AlsaHeardTest : public AlsaPlayerTest, public ::testing::WithParamInterface<int> {};

TEST_P(AlsaHeardTest, EveryFrameIsHeardOnce)
{
    UseDevice(u"Test DAC (velmar_heard)");
    constexpr std::uint64_t kFrames = 3 * kRate;
    AddSignalTracks({kFrames});
    ASSERT_EQ(TkPlay(), 0);
    for (int pause = 1; pause <= GetParam(); ++pause) {
        const std::size_t bytes = std::size_t(pause) * kRate * 8;
        ASSERT_TRUE(WaitUntil([&] { return ReadRecording("velmar_heard.raw").size() > bytes; }));
        ASSERT_EQ(TkPause(), 0);
        ASSERT_TRUE(WaitUntil([&] { return CountStates(kPlayStatePause) >= 2 * pause - 1; }));
        ASSERT_EQ(TkPause(), 0);
        ASSERT_TRUE(WaitUntil([&] { return CountStates(kPlayStatePause) >= 2 * pause; }));
    }
    ASSERT_TRUE(WaitForStops(1));
    EXPECT_TRUE(reports_.Errors().empty());
    const std::vector<std::uint8_t> heard = ReadRecording("velmar_heard.raw");
    EXPECT_EQ(MatchedSignalFrames(heard, 4, kFrames), kFrames);
    // Nothing of it twice: after the track only silence.
    std::size_t at = heard.size();
    while (at >= 8 && LoadLe(heard, at - 8, 4) == 0 && LoadLe(heard, at - 4, 4) == 0)
        at -= 8;
    std::size_t lead = 0;
    while (lead + 8 <= heard.size() && LoadLe(heard, lead, 4) == 0 &&
           LoadLe(heard, lead + 4, 4) == 0)
        lead += 8;
    EXPECT_EQ((at - lead) / 8, kFrames);
}

INSTANTIATE_TEST_SUITE_P(Pauses, AlsaHeardTest, ::testing::Values(0, 2));

TEST_F(AlsaPlayerTest, AnUnplugEndsInAStop)
{
    UseDevice(u"Test DAC (velmar_unplug)");
    AddSignalTracks({5 * kRate});
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForPlaying(1));
    // The device goes after 20000 frames; the watchdog stops playback about a
    // second after the last callback, long before the track's end.
    ASSERT_TRUE(WaitForStops(1, 10000));
    EXPECT_EQ(Toolkit().playState.load(), 0);
    EXPECT_LT(ReadRecording("velmar_unplug.raw").size(), 5u * kRate * 8);
    // The user hears why: once, with the device's name and the driver's reason.
    const std::vector<std::u16string> errors = reports_.Errors();
    const std::u16string failed = DeviceFailedText(u"Test DAC (velmar_unplug)", u"@");
    const std::u16string before = failed.substr(0, failed.find(u'@'));
    const std::u16string after = failed.substr(failed.find(u'@') + 1);
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [&](const std::u16string& e) {
                                return e.size() > before.size() + after.size() &&
                                       e.starts_with(before) && e.ends_with(after);
                            }),
              1)
        << errors.size();
    EXPECT_EQ(
        std::count(errors.begin(), errors.end(), DeviceStoppedText(u"Test DAC (velmar_unplug)")),
        0);
}

TEST_F(AlsaPlayerTest, AnUnderrunIsRecoveredAndTheTrackPlaysOn)
{
    UseDevice(u"Test DAC (velmar_xrun)");
    AddSignalTracks({2 * kRate});
    PlayToTheEnd();
    EXPECT_TRUE(reports_.Errors().empty());
    const std::vector<std::uint8_t> rec = ReadRecording("velmar_xrun.raw");
    // After the recovery the rest of the track arrives: its last second is there intact.
    const std::uint64_t last = kRate;
    bool found = false;
    for (std::size_t at = 0; at + last * 8 <= rec.size() && !found; at += 8) {
        bool same = true;
        for (std::uint64_t f = 0; f < last && same; ++f) {
            for (unsigned c = 0; c < 2 && same; ++c) {
                const auto want =
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(
                                                  SignalSample(kRate + f, c)))
                                              << 16);
                same = LoadLe(rec, at + f * 8 + c * 4, 4) == want;
            }
        }
        found = same;
    }
    EXPECT_TRUE(found) << "the second half of the track after the underrun";
}

}  // namespace
}  // namespace velmar::test
