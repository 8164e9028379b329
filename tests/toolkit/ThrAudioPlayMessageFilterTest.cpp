#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/PlayerCommand.h"
#include "platform/CEvent.h"
#include "platform/Clock.h"
#include "toolkit/CThrAudioPlayMessageFilter.h"

namespace velmar {
namespace {

using Posted = PlayerCommand;

// The user's requests and the player's own skips, as the cases write them.
const Posted kStop = cmd::Stop{cmd::StopBy::User};
const Posted kPause = cmd::Pause{};
const Posted kUserNext = cmd::Next{true};
const Posted kUserPrevious = cmd::Previous{true};
const Posted kOwnNext = cmd::Next{false, 1};
const Posted kOwnPrevious = cmd::Previous{false, 1};
Posted Play(std::int32_t index)
{
    return cmd::PlayTrack{index, true, false};
}
Posted SeekTo(std::uint32_t seconds)
{
    return cmd::Seek{seconds};
}

// Posts the sequence to a queue, then pumps until the filter and the queue
// are both empty, recording what is dispatched.
std::vector<Posted> PumpAll(const std::vector<Posted>& sequence)
{
    CCommandQueue<PlayerCommand> queue;
    for (const Posted& p : sequence)
        queue.Post(p);
    CThrAudioPlayMessageFilter filter(0);
    std::vector<Posted> dispatched;
    while (filter.HasPending() || !queue.Empty()) {
        if (!filter.PumpMessage(queue, [&](const PlayerCommand& c) { dispatched.push_back(c); }))
            break;
    }
    return dispatched;
}

TEST(ThrAudioPlayMessageFilter, CollapsesSupersededRequests)
{
    struct Case {
        const char* name;
        std::vector<Posted> queued;
        std::vector<Posted> dispatched;
    };
    const Case cases[] = {
        {"stop supersedes everything before it",
         {Play(1), SeekTo(5), kUserPrevious, kUserNext, kStop},
         {kStop}},
        {"next requests never supersede each other",
         {kUserNext, kUserNext, kUserNext},
         {kUserNext, kUserNext, kUserNext}},
        {"the later seek wins", {SeekTo(10), SeekTo(20)}, {SeekTo(20)}},
        {"a seek supersedes only seeks", {Play(2), SeekTo(30)}, {Play(2), SeekTo(30)}},
        {"next drops a pause before it", {kPause, kUserNext}, {kUserNext}},
        {"shuffle and repeat go with everything older than a stop",
         {cmd::SetShuffle{true}, cmd::SetRepeatMode{2}, kStop},
         {kStop}},
        {"a superseded entry behind kept ones is dropped when it reaches the front",
         {kPause, Play(4), SeekTo(1), SeekTo(2)},
         {kPause, Play(4), SeekTo(2)}},
        {"a newer play supersedes an older play and stop", {kStop, Play(1), Play(7)}, {Play(7)}},
        {"commands outside the set pass in order",
         {cmd::RefreshTime{}, cmd::ListChanged{}, cmd::TrackEnded{true, false, 1}},
         {cmd::RefreshTime{}, cmd::ListChanged{}, cmd::TrackEnded{true, false, 1}}},
        {"the player's own skip behind the user's stop is dropped, not the stop",
         {Play(2), kStop, kOwnNext},
         {kStop}},
        {"the user's next after a stop still wins", {kStop, kUserNext}, {kUserNext}},
        {"the player's own skip still drops an older play and pause",
         {Play(3), kPause, kOwnPrevious},
         {kOwnPrevious}},
        {"a stop by the renderer or a reader supersedes like the user's",
         {Play(2), cmd::Stop{cmd::StopBy::Renderer}, kOwnNext},
         {cmd::Stop{cmd::StopBy::Renderer}}},
        {"the generation of a helper's stop goes with it",
         {cmd::Stop{cmd::StopBy::Reader, 4}},
         {cmd::Stop{cmd::StopBy::Reader, 4}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PumpAll(c.queued), c.dispatched) << c.name;
}

TEST(ThrAudioPlayMessageFilter, QuitEndsTheLoopAndClosesTheQueue)
{
    CCommandQueue<PlayerCommand> queue;
    queue.Post(Play(1));
    queue.Post(cmd::Quit{});
    CThrAudioPlayMessageFilter filter(0);
    int dispatched = 0;
    EXPECT_FALSE(filter.PumpMessage(queue, [&](const PlayerCommand&) { ++dispatched; }));
    EXPECT_EQ(dispatched, 0);
    EXPECT_FALSE(filter.HasPending()) << "nothing held is dispatched after the quit";
    EXPECT_FALSE(queue.Post(kStop)) << "a post after the quit is refused";
    EXPECT_TRUE(queue.Empty());
}

TEST(ThrAudioPlayMessageFilterConcurrency, AQuitEndsThePauseAfterAWake)
{
    // A pause of an hour: the step returns only because the quit ends it
    // (else the test's time-out fails it).
    CThrAudioPlayMessageFilter filter(3'600'000);
    CCommandQueue<PlayerCommand> queue;
    CEvent pumping(true, false);
    std::vector<Posted> dispatched;
    std::thread pump([&] {
        pumping.Set();
        // The stop wakes the step's wait (or, posted before it, is drained);
        // while it is handled the quit arrives, as TkTerminate posts them.
        filter.PumpMessage(queue, [&](const PlayerCommand& c) {
            dispatched.push_back(c);
            queue.Post(cmd::Quit{});
        });
    });
    pumping.Wait();
    queue.Post(kStop);
    pump.join();
    EXPECT_EQ(dispatched, (std::vector<Posted>{kStop}));
    EXPECT_FALSE(filter.PumpMessage(queue, [](const PlayerCommand&) {}))
        << "the quit is still there for the next step";
}

TEST(ThrAudioPlayMessageFilterConcurrency, PausesAfterAWakeSoABurstCollapses)
{
    std::mutex mutex;
    std::vector<Posted> dispatched;
    std::vector<std::uint32_t> pauses;  // per step that dispatched: ms from the dispatch to its end
    CCommandQueue<PlayerCommand> queue;
    std::atomic<bool> started{false};
    std::thread pump([&] {
        started = true;
        CThrAudioPlayMessageFilter filter;  // the real 250 ms pause
        for (;;) {
            std::uint32_t at = 0;
            const bool more = filter.PumpMessage(queue, [&](const PlayerCommand& m) {
                at = GetTickCount();
                std::lock_guard lock(mutex);
                dispatched.push_back(m);
                // A burst that arrives while the first request runs.
                if (m == SeekTo(1)) {
                    queue.Post(SeekTo(2));
                    queue.Post(SeekTo(3));
                }
            });
            if (at != 0) {
                std::lock_guard lock(mutex);
                pauses.push_back(TicksSince(at, GetTickCount()));
            }
            if (!more)
                break;
        }
    });
    const auto stepsDone = [&](std::size_t steps) {
        for (int i = 0; i < 20000; ++i) {
            {
                std::lock_guard lock(mutex);
                if (pauses.size() >= steps)
                    return true;
            }
            SleepMs(1);
        }
        return false;
    };
    while (!started)
        SleepMs(1);
    SleepMs(50);  // the pump now blocks in its wait (if not, a later try below shows the pause)
    queue.Post(SeekTo(1));
    ASSERT_TRUE(stepsDone(2));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(dispatched, (std::vector<Posted>{SeekTo(1), SeekTo(3)}));
    }
    // The pause follows only a request that woke the pump from its wait; on a
    // busy machine the pump may not have been waiting yet, so a few more tries.
    std::size_t steps = 2;
    std::uint32_t longest = 0;
    {
        std::lock_guard lock(mutex);
        longest = pauses[0];
    }
    for (int tries = 0; longest < CThrAudioPlayMessageFilter::kBurstPauseMs && tries < 5; ++tries) {
        SleepMs(50);
        queue.Post(SeekTo(static_cast<std::uint32_t>(10 + tries)));
        ASSERT_TRUE(stepsDone(++steps));
        std::lock_guard lock(mutex);
        longest = std::max(longest, pauses.back());
    }
    EXPECT_GE(longest, CThrAudioPlayMessageFilter::kBurstPauseMs) << "no pause after a wake";
    queue.Post(cmd::Quit{});
    pump.join();
}

}  // namespace
}  // namespace velmar
