// Through the whole program: toolkit, player, renderer and the ALSA driver
// into the test DACs.

#include "alsa/AlsaTestDevices.h"
#include "player/PlayerFixture.h"
#include "toolkit/EngineStrings.h"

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

}  // namespace
}  // namespace velmar::test
