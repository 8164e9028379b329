// Sequences of tracks of random lengths and rates through the player into the
// capture device: every sample arrives once and in order, tracks inside one
// device run follow each other without a gap, and playback always ends.

#include <cstdlib>
#include <random>
#include <sstream>

#include "player/PlayerFixture.h"

namespace velmar::test {
namespace {

struct TrackSpec {
    std::uint64_t frames = 0;
    std::uint32_t rate = 44100;
};

std::string Describe(const std::vector<TrackSpec>& tracks)
{
    std::ostringstream out;
    for (const TrackSpec& t : tracks)
        out << " " << t.frames << "@" << t.rate;
    return out.str();
}

// Several tracks at or under one buffer half of the device (about 50 ms), the
// rest up to 3 s; a change of rate is a pair of tracks that cannot join.
std::vector<TrackSpec> RandomTracks(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<TrackSpec> tracks(1 + rng() % 5);
    for (TrackSpec& t : tracks) {
        t.rate = rng() % 4 == 0 ? 48000 : 44100;
        const auto half = static_cast<std::uint64_t>(CCaptureDriver::PreferredBufferSize(t.rate));
        t.frames = rng() % 2 == 0 ? 1 + rng() % half : 1 + rng() % (3 * t.rate);
    }
    return tracks;
}

std::uint32_t BaseSeed()
{
    const char* text = std::getenv("VELMAR_PROPERTY_SEED");
    return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)) : 20261220u;
}

class PlayerJoinProperty : public PlayerTest {
protected:
    // In real time, as a sound card takes it: at four times real time a
    // fully loaded machine can leave the device without data for a moment,
    // which this test would take for a lost join.
    PlayerJoinProperty() { capturePace_ = 1.0; }

    void PlayAndCheck(const std::vector<TrackSpec>& tracks)
    {
        std::vector<std::uint64_t> firsts;
        std::uint64_t first = 0;
        std::uint64_t totalSeconds = 0;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const auto path = dir_ / ("track" + std::to_string(i) + ".wav");
            WriteSignalWav(path, first, tracks[i].frames, tracks[i].rate);
            firsts.push_back(first);
            first += tracks[i].frames;
            totalSeconds += tracks[i].frames / tracks[i].rate + 1;
            Add(path);
        }
        ASSERT_EQ(TkPlay(), 0);
        // Real time plus a restart per track; the margin is for a fully
        // loaded machine.
        const int timeoutMs = static_cast<int>(30000 + totalSeconds * 1000);
        ASSERT_TRUE(WaitForStops(1, timeoutMs)) << "playback ends";
        ASSERT_TRUE(WaitUntil([&] { return LogLines("stop").size() == LogLines("start").size(); },
                              timeoutMs))
            << "every device run ends";

        const std::vector<CaptureFile> files = Captures();
        std::size_t next = 0;
        for (const CaptureFile& file : files) {
            SCOPED_TRACE(file.path.filename().string());
            ASSERT_LT(next, tracks.size()) << "a run after the last track";
            ASSERT_EQ(file.rate, tracks[next].rate);
            const std::uint64_t lead = LeadingSilence(file);
            // At least the lead-in: the renderer starts a device that its
            // feeder has not reached within 100 ms, which a fully loaded
            // machine can make longer; nothing is lost by that.
            EXPECT_GE(lead, tracks[next].rate / 10) << "a run starts with its lead-in";
            std::uint64_t at = lead;
            const std::size_t runFirst = next;
            while (next < tracks.size() && tracks[next].rate == file.rate && at < file.Frames()) {
                const std::uint64_t n = tracks[next].frames;
                const std::uint64_t matched = MatchSignal(file, at, firsts[next], n);
                if (matched != n) {
                    ASSERT_EQ(matched, 0u)
                        << "track " << next << " broken off at frame " << matched;
                    break;  // the run goes on with silence: the next track is in a new run
                }
                at += n;
                ++next;
            }
            ASSERT_GT(next, runFirst) << "a run holds whole tracks, the first at its lead-in";
            for (std::uint64_t f = at; f < file.Frames(); ++f) {
                ASSERT_EQ(file.Sample(f, 0), 0)
                    << "only silence after track " << next - 1 << ", frame " << f;
                ASSERT_EQ(file.Sample(f, 1), 0);
            }
        }
        EXPECT_EQ(next, tracks.size()) << "every track played, once and in order";
        EXPECT_TRUE(reports_.Errors().empty());
    }
};

// What is left of the half in which a 1 s track ends after the 0.1 s lead-in.
std::uint64_t LeftInEndingHalf()
{
    const auto half = static_cast<std::uint64_t>(CCaptureDriver::PreferredBufferSize(44100));
    return half - (4410 + 44100) % half;
}

// Lengths around the end of that half: the next track ends in that same half
// or just at its end.
const std::vector<std::vector<TrackSpec>> kShortTrackCases = {
    {{44100}, {LeftInEndingHalf() - 1}},
    {{44100}, {LeftInEndingHalf()}},
    {{44100}, {1}},
    {{44100}, {100}, {44100}},
    {{1}, {1}, {1}},
    {{44100}, {200, 48000}},
};

class PlayerShortTrack : public PlayerJoinProperty, public ::testing::WithParamInterface<int> {};

TEST_P(PlayerShortTrack, AShortTrackAfterAJoinEnds)
{
    const std::vector<TrackSpec>& tracks = kShortTrackCases[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE("tracks" + Describe(tracks));
    PlayAndCheck(tracks);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerShortTrack,
                         ::testing::Range(0, static_cast<int>(kShortTrackCases.size())));

class PlayerJoinRandom : public PlayerJoinProperty, public ::testing::WithParamInterface<int> {};

TEST_P(PlayerJoinRandom, EverySampleOnceInOrderAndPlaybackEnds)
{
    const std::uint32_t seed = BaseSeed() + static_cast<std::uint32_t>(GetParam());
    const std::vector<TrackSpec> tracks = RandomTracks(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (VELMAR_PROPERTY_SEED=" +
                 std::to_string(BaseSeed()) + "), tracks" + Describe(tracks));
    PlayAndCheck(tracks);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PlayerJoinRandom, ::testing::Range(0, 16));

}  // namespace
}  // namespace velmar::test
