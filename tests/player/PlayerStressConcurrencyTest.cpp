#include <cstdio>
#include <random>

#include "platform/Clock.h"
#include "player/PlayerFixture.h"

namespace velmar::test {
namespace {

class PlayerStressConcurrency : public PlayerTest {
protected:
    std::string Describe()
    {
        std::string out = "play state " + std::to_string(Toolkit().playState.load()) + ", reports:";
        const auto states = States();
        for (std::size_t i = states.size() > 8 ? states.size() - 8 : 0; i < states.size(); ++i)
            out += " " + std::to_string(states[i].kind) + "/" + std::to_string(states[i].data);
        out += ", errors " + std::to_string(reports_.Errors().size());
        for (const auto& e : reports_.Errors())
            out += " [" + Utf16ToUtf8(e) + "]";
        return out;
    }
};

// Random toolkit calls from the user-interface thread while playback runs:
// no deadlock, no crash, and what is reported last agrees with the device.
TEST_F(PlayerStressConcurrency, RandomCallsDuringPlayback)
{
    std::vector<std::uint64_t> lengths;
    for (int i = 0; i < 8; ++i)
        lengths.push_back(44100 / 2 + static_cast<std::uint64_t>(i) * 3000);
    AddSignalTracks(lengths);
    std::mt19937 rng(1220);
    const std::uint32_t start = GetTickCount();
    int calls = 0;
    while (TicksSince(start, GetTickCount()) < 30000) {
        switch (rng() % 9) {
            case 0:
                TkPlay();
                break;
            case 1:
                TkPause();
                break;
            case 2:
                TkSeek(rng() % 3);
                break;
            case 3:
                TkNext();
                break;
            case 4:
                TkPrevious();
                break;
            case 5:
                if (rng() % 4 == 0)
                    TkStop();
                break;
            case 6:
                TkSetShuffle(rng() % 2 == 0);
                break;
            case 7:
                TkSetRepeatMode(rng() % 3);
                break;
            default:
                TkPlayItem(static_cast<std::int32_t>(rng() % lengths.size()));
                break;
        }
        ++calls;
        SleepMs(rng() % 40);
    }
    // One press of stop, as a user makes it: whatever was still queued or
    // under way, the player ends stopped and starts nothing afterwards.
    const std::size_t reportsBefore = States().size();
    ASSERT_EQ(TkStop(), 0);
    const auto stoppedSincePress = [&] {
        const auto states = States();
        return states.size() > reportsBefore && states.back().kind == kPlayStateStopped &&
               Toolkit().playState.load() == 0 &&
               LogLines("stop").size() == LogLines("start").size();
    };
    ASSERT_TRUE(WaitUntil(stoppedSincePress, 10000))
        << "the player stops after " << calls << " calls; " << Describe();
    // Watch for a while: a request that ran after the stop, or a track-ended
    // post of the stopped playback, would start the device again.
    const std::size_t reportsAtStop = States().size();
    const std::size_t startsAtStop = LogLines("start").size();
    const bool startedAgain = WaitUntil(
        [&] {
            const auto states = States();
            for (std::size_t i = reportsAtStop; i < states.size(); ++i) {
                if (states[i].kind != kPlayStateStopped)
                    return true;
            }
            return LogLines("start").size() != startsAtStop;
        },
        1500);
    EXPECT_FALSE(startedAgain) << "something started after the stop; " << Describe();
    EXPECT_EQ(Toolkit().playState.load(), 0);
    const std::size_t starts = LogLines("start").size();
    EXPECT_EQ(LogLines("stop").size(), starts) << "every run of the device ended";
    EXPECT_GT(starts, 0u);
}

}  // namespace
}  // namespace velmar::test
