#include "player/PlayerFixture.h"

namespace velmar::test {
namespace {

TEST_F(PlayerTest, SameFormatTracksJoinIntoOneUnbrokenSignal)
{
    // Cut at frames that are not multiples of a CD frame (588 samples). The
    // device renders faster than the player prepares the next track; it waits
    // for the player at each end.
    UseUnpacedCapture();
    const std::vector<std::uint64_t> lengths = {3 * 44100 + 1, 2 * 44100 + 333, 61237};
    AddSignalTracks(lengths);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1)) << "the list plays to its end";
    ASSERT_TRUE(WaitForRuns(1));

    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "joins never restart the device";
    const CaptureFile& capture = files[0];
    EXPECT_EQ(capture.rate, 44100u);
    std::uint64_t total = 0;
    for (std::uint64_t n : lengths)
        total += n;
    // A render holds no lead-in and nothing after the last sample.
    EXPECT_EQ(capture.Frames(), total);
    EXPECT_EQ(MatchSignal(capture, 0, 0, total), total)
        << "the three tracks back to back, bit-exact";

    const std::vector<PlayingInfo> playing = Playing();
    ASSERT_EQ(playing.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(playing[i].index, i);
    EXPECT_EQ((*TkGetPlaylist())->GetPosition(), 0) << "the end of the list goes back to 0";
}

TEST_F(PlayerTest, ARateChangeStopsAndReopensTheDevice)
{
    UseUnpacedCapture();
    WriteSignalWav(dir_ / "a.wav", 0, 30000, 44100);
    WriteSignalWav(dir_ / "b.wav", 30000, 30000, 48000);
    Add(dir_ / "a.wav");
    Add(dir_ / "b.wav");
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(2));
    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].rate, 44100u);
    EXPECT_EQ(files[1].rate, 48000u);
    // Each run of the render holds its track alone.
    EXPECT_EQ(files[0].Frames(), 30000u);
    EXPECT_EQ(MatchSignal(files[0], 0, 0, 30000), 30000u);
    EXPECT_EQ(files[1].Frames(), 30000u);
    EXPECT_EQ(MatchSignal(files[1], 0, 30000, 30000), 30000u);
}

// Tracks far shorter than any pause of the player thread: the next track is
// prepared as soon as the renderer reports the join, so a list of them plays
// as one device run. At real time, so that the test device gives the player
// thread the time a sound card would.
class ShortTrackJoinTest : public PlayerTest,
                           public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(ShortTrackJoinTest, TenShortTracksPlayAsOneRunBitExact)
{
    CaptureOptions options;
    options.name = "File capture (real-time test)";
    options.pace = 1.0;
    CScopedDriverProvider realTime(std::make_shared<CCaptureVariantProvider>(options));
    settings_.device = u"File capture (real-time test)";
    Apply(false);

    const std::uint64_t frames = GetParam();
    const std::vector<std::uint64_t> lengths(10, frames);
    AddSignalTracks(lengths);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1)) << "the list plays to its end";
    ASSERT_TRUE(WaitForRuns(1));

    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "one device run for the whole list";
    const CaptureFile& capture = files[0];
    EXPECT_EQ(LeadingSilence(capture), 4410u) << "one lead-in, at the start only";
    const std::uint64_t total = frames * lengths.size();
    EXPECT_EQ(MatchSignal(capture, 4410, 0, total), total) << "every track back to back";
    EXPECT_EQ(Playing().size(), lengths.size());
}

// 0.2 s and 0.05 s at 44100 Hz.
INSTANTIATE_TEST_SUITE_P(Lengths, ShortTrackJoinTest, ::testing::Values(8820u, 2205u));

}  // namespace
}  // namespace velmar::test
