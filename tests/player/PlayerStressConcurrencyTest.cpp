#include <random>

#include "platform/Clock.h"
#include "player/PlayerFixture.h"

namespace velmar::test {
namespace {

using PlayerStressConcurrency = PlayerTest;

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
    ASSERT_EQ(TkStop(), 0);
    ASSERT_TRUE(WaitUntil([&] {
        const auto states = States();
        return !states.empty() && states.back().kind == kPlayStateStopped;
    })) << "the player answers after "
        << calls << " calls";
    SleepMs(500);
    const auto states = States();
    EXPECT_EQ(states.back().kind, kPlayStateStopped) << "nothing started after the stop";
    EXPECT_EQ(Toolkit().playState.load(), 0);
    const std::size_t starts = LogLines("start").size();
    EXPECT_EQ(LogLines("stop").size(), starts) << "every run of the device ended";
    EXPECT_GT(starts, 0u);
}

}  // namespace
}  // namespace velmar::test
