/*
 * Plays MP3 fixtures with the gapless switch on and compares the capture, sample by sample, with
 * what the MP3 source delivers when Decode reads it directly. The comparison holds only while
 * Decode and the player use the same switch and threshold, so the tests pass the threshold from
 * the player's settings. The fixture folder comes from a build macro, and without it no test here
 * is compiled.
 */
#include "player/PlayerFixture.h"
#include "support/WholeTrackRead.h"

namespace velmar::test {
namespace {

#ifdef VELMAR_MP3_FIXTURES
std::filesystem::path Fixture(const char* name)
{
    return std::filesystem::path(VELMAR_MP3_FIXTURES) / name;
}

// What the MP3 source itself delivers for a file with the gapless switch on.
std::vector<std::int16_t> Decode(const std::filesystem::path& path, double thresholdDb)
{
    std::unique_ptr<CMusicData> source = CreateSourceForFile(Utf8ToUtf16(path.string()));
    OpenParams params;
    params.path = Utf8ToUtf16(path.string());
    params.gapless = 1;
    params.gaplessThresholdDb = thresholdDb;
    std::vector<std::int16_t> samples;
    // The source delivers 16-bit interleaved samples, so a block of n bytes holds n / 2 of them,
    // both channels counted.
    ReadWholeTrack(source.get(), params, [&samples](const void* data, std::uint32_t bytes) {
        const auto* p = static_cast<const std::int16_t*>(data);
        samples.insert(samples.end(), p, p + bytes / 2);
    });
    return samples;
}

TEST_F(PlayerTest, AnMp3AlbumJoinsWithoutAGap)
{
    settings_.mp3Gapless = true;
    UseUnpacedCapture();
    std::vector<std::int16_t> expected;
    // Playlist and reference are built in the same loop, which keeps the order of the tracks the
    // same in both.
    for (const char* name : {"album1.mp3", "album2.mp3", "album3.mp3"}) {
        Add(Fixture(name));
        const std::vector<std::int16_t> part = Decode(Fixture(name), settings_.thrGapless);
        ASSERT_FALSE(part.empty()) << name;
        expected.insert(expected.end(), part.begin(), part.end());
    }
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the album plays in one run of the device";
    const CaptureFile& capture = files[0];
    const std::uint64_t frames = expected.size() / 2;
    ASSERT_EQ(capture.Frames(), frames) << "the render holds the album alone";
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < 2; ++c) {
            // A 16-bit sample fills the upper half of the 32-bit device word. The unsigned casts
            // keep the sign extension out of the shift: -2 is 0xFFFE, becomes 0xFFFE0000 and reads
            // as -131072.
            const auto want = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(static_cast<std::uint16_t>(expected[f * 2 + c])) << 16);
            ASSERT_EQ(capture.Sample(f, c), want) << "frame " << f << " channel " << c;
        }
    }
    EXPECT_EQ(Playing().size(), 3u);
}

// A repeated MP3 title joins itself gapless: round after round as the source
// decodes it, without the encoder's padding between them.
TEST_F(PlayerTest, ARepeatedMp3TitleJoinsItselfWithoutAGap)
{
    settings_.mp3Gapless = true;
    UseUnpacedCapture();
    Add(Fixture("album1.mp3"));
    const std::vector<std::int16_t> round = Decode(Fixture("album1.mp3"), settings_.thrGapless);
    ASSERT_FALSE(round.empty());
    ASSERT_EQ(TkSetRepeatMode(1), 0);
    ASSERT_EQ(TkPlay(), 0);
    // Repeat mode 1 does not come to an end by itself, so the test stops playback once the third
    // round is reported.
    ASSERT_TRUE(WaitForPlaying(3));
    ASSERT_EQ(TkStop(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the rounds join";
    const CaptureFile& capture = files[0];
    const std::uint64_t frames = round.size() / 2;
    // The third round was reported: two have been rendered whole.
    ASSERT_GE(capture.Frames(), 2 * frames);
    // The stop cuts the third round at an arbitrary frame, so only the first two are compared. The
    // remainder maps the second round back onto the reference: capture frame `frames` is checked
    // against frame 0.
    for (std::uint64_t f = 0; f < 2 * frames; ++f) {
        for (unsigned c = 0; c < 2; ++c) {
            const auto want = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(static_cast<std::uint16_t>(round[(f % frames) * 2 + c]))
                << 16);
            ASSERT_EQ(capture.Sample(f, c), want) << "frame " << f << " channel " << c;
        }
    }
}
#endif

}  // namespace
}  // namespace velmar::test
