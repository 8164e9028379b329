/*
 * Encodes generated WAV files to M4A, plays them as one list into the capture device and compares
 * the captured words with a reference. ALAC is lossless, so there the generated signal itself is
 * the reference. AAC is not, so SourceBytes first reads each file through the plug-ins, the joined
 * result is what the player must reproduce, and BestLag then checks the joins against the uncut
 * tone. Both tests wait for the stop report and for the end of the device run before they read the
 * captures.
 */
#include <cmath>
#include <cstring>

#include "output/DeviceWordKernels.h"
#include "platform/CModule.h"
#include "player/PlayerFixture.h"
#include "plugins/M4aFixtures.h"
#include "support/WholeTrackRead.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// What the plug-in source delivers for a file: the bytes of every block.
std::vector<std::uint8_t> SourceBytes(const fs::path& path)
{
    std::unique_ptr<CMusicData> source =
        CreateSourceForFile(Utf8ToUtf16(path.string()), Toolkit().plugins);
    std::vector<std::uint8_t> out;
    OpenParams params;
    params.path = Utf8ToUtf16(path.string());
    // Blocks are appended as raw bytes, so the caller has to know the sample format. The AAC test
    // below reads them as interleaved stereo floats, 8 bytes to a frame.
    ReadWholeTrack(source.get(), params, [&out](const void* data, std::uint32_t bytes) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), p, p + bytes);
    });
    return out;
}

class PlayerM4aTest : public PlayerTest {
protected:
    void SetUp() override
    {
        // Without the reader plug-in no M4A file could be opened. A fatal failure here makes the
        // test framework skip the test body, so the cause shows up as this line.
        ASSERT_TRUE(fs::exists(ModuleFolder() / "Plugin" / "m4a-reader.ppi"));
        PlayerTest::SetUp();
        // These tests check only what was written.
        UseUnpacedCapture();
    }
};

TEST_F(PlayerM4aTest, AnAlacAlbumCutAtOddFramesJoinsBitExact)
{
    // Tracks of some seconds each: the player prepares the next track while the
    // current one plays, which a track much shorter than its idle step defeats.
    const std::vector<std::uint64_t> lengths = {3 * 44100 + 12345, 3 * 44100 + 30011,
                                                2 * 44100 + 7};
    std::uint64_t first = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const fs::path wav = dir_ / ("cut" + std::to_string(i) + ".wav");
        const fs::path m4a = dir_ / ("cut" + std::to_string(i) + ".m4a");
        // Each file carries the signal on from where the last one ended: the tracks start at
        // frames 0, 144645 and 306956. One comparison over the whole capture therefore covers
        // order, length and both joins.
        WriteSignalWav(wav, first, lengths[i]);
        ASSERT_TRUE(EncodeM4a(wav, m4a, "-c:a alac", 44100));
        first += lengths[i];
        Add(m4a);
    }
    ASSERT_EQ((*TkGetPlaylist())->GetCount(), 3);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the album plays in one run of the device";
    EXPECT_EQ(files[0].Frames(), first) << "the render holds the album alone";
    EXPECT_EQ(MatchSignal(files[0], 0, 0, first), first) << "no sample lost or added";
    EXPECT_TRUE(reports_.Errors().empty());
}

// Lag of the best match of `b` against `a` around `at`, in frames of channel 0.
int BestLag(const std::vector<float>& a, const std::vector<float>& b, std::size_t at, int reach)
{
    int best = 0;
    double bestScore = -1e300;
    // The score is a plain sum of products over 2000 frames, and a positive lag means that `b` is
    // late. Both signals need data from `at` - 1000 to `at` + 1000, and `b` needs `reach` frames
    // more on either side. On equal scores the lowest lag stays.
    for (int lag = -reach; lag <= reach; ++lag) {
        double score = 0;
        for (std::size_t i = at - 1000; i < at + 1000; ++i)
            score += double(a[i * 2]) * b[(i + lag) * 2];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

TEST_F(PlayerM4aTest, AnAacAlbumJoinsWithoutPrimingSilence)
{
    const fs::path whole = dir_ / "whole.wav";
    ASSERT_TRUE(MakeToneWav(whole, 44100, 16, 2, 10.0));
    // Start frames of the parts, with the end of the tone as the last entry: four values give
    // three parts and two joins. The parts are 135633, 158968 and 146399 frames long.
    const std::vector<std::uint64_t> cuts = {0, 3 * 44100 + 3333, 6 * 44100 + 30001, 10 * 44100};
    std::vector<std::uint8_t> decoded;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const fs::path wav = dir_ / ("part" + std::to_string(i) + ".wav");
        const fs::path m4a = dir_ / ("part" + std::to_string(i) + ".m4a");
        ASSERT_TRUE(RunTool("sox " + Quoted(whole) + " " + Quoted(wav) + " trim " +
                            std::to_string(cuts[i]) + "s " + std::to_string(cuts[i + 1] - cuts[i]) +
                            "s"));
        // Noise substitution is switched off so that no band is replaced by noise which the
        // decoder makes up.
        ASSERT_TRUE(EncodeM4a(wav, m4a, "-c:a aac -b:a 256k -aac_pns 0", 44100));
        const std::vector<std::uint8_t> part = SourceBytes(m4a);
        // Two channels of 32-bit floats make 8 bytes a frame, so the first part must give 135633 *
        // 8 = 1085064 bytes. Padding left in by the decoder would show here, before anything is
        // played.
        ASSERT_EQ(part.size(), (cuts[i + 1] - cuts[i]) * 8) << "each track keeps its length";
        decoded.insert(decoded.end(), part.begin(), part.end());
        Add(m4a);
    }
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the album plays in one run of the device";
    const CaptureFile& capture = files[0];
    const std::uint64_t frames = decoded.size() / 8;
    ASSERT_EQ(capture.Frames(), frames) << "the render holds the album alone";
    std::vector<float> played(frames * 2);
    std::vector<float> source(frames * 2);
    std::memcpy(source.data(), decoded.data(), decoded.size());
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < 2; ++c) {
            // The expected word goes through the output's own conversion, which allows an exact
            // comparison instead of a tolerance.
            ASSERT_EQ(capture.Sample(f, c), FloatToDeviceWord(source[f * 2 + c])) << "frame " << f;
            played[f * 2 + c] = float(capture.Sample(f, c) / 2147483647.0);
        }
    }
    // Against the uncut signal: every join lines up, no priming silence added.
    const std::vector<std::uint8_t> pcm = WavData(whole);
    std::vector<float> original(pcm.size() / 2);
    // The samples are 16-bit little-endian, and the cast brings back the sign: bytes 00 80 give
    // 0x8000, which is -32768 and becomes -1.0.
    for (std::size_t i = 0; i < original.size(); ++i)
        original[i] = std::int16_t(pcm[2 * i] | (pcm[2 * i + 1] << 8)) / 32768.0f;
    // Only the inner cuts, frames 135633 and 294601, are joins. At the two outer ones the window
    // of BestLag would reach outside the signal.
    for (std::size_t i = 1; i + 1 < cuts.size(); ++i)
        EXPECT_EQ(BestLag(original, played, cuts[i], 200), 0) << "join " << i;
}

}  // namespace
}  // namespace velmar::test
