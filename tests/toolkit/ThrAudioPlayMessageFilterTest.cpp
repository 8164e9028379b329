#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ToolkitMessages.h"
#include "platform/CEvent.h"
#include "platform/Clock.h"
#include "platform/ThreadMessages.h"
#include "toolkit/CThrAudioPlayMessageFilter.h"

namespace velmar {
namespace {

struct Posted {
    std::uint32_t message;
    WPARAM wParam;
    bool operator==(const Posted&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Posted& p)
{
    return os << std::hex << "0x" << p.message << std::dec << "(" << p.wParam << ")";
}

constexpr std::uint32_t kShuffle = kMsgShuffle;
constexpr std::uint32_t kRepeat = kMsgRepeatMode;

// Posts the sequence to this thread, then pumps until the filter and the
// queue are both empty, recording what is dispatched.
std::vector<Posted> PumpAll(const std::vector<Posted>& sequence)
{
    EnsureMessageQueue();
    for (const Posted& p : sequence)
        PostThreadMessage(GetCurrentThreadId(), p.message, p.wParam, 0);
    CThrAudioPlayMessageFilter filter(0);
    std::vector<Posted> dispatched;
    Msg peek;
    while (filter.HasPending() || PeekMessage(peek, 0, 0, false)) {
        if (!filter.PumpMessage([&](Msg& m) { dispatched.push_back({m.message, m.wParam}); }))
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
         {{kMsgPlayTrack, 1}, {kMsgSeek, 5}, {kMsgPrevious, 1}, {kMsgNext, 1}, {kMsgStop, 1}},
         {{kMsgStop, 1}}},
        {"next requests never supersede each other",
         {{kMsgNext, 1}, {kMsgNext, 1}, {kMsgNext, 1}},
         {{kMsgNext, 1}, {kMsgNext, 1}, {kMsgNext, 1}}},
        {"the later seek wins", {{kMsgSeek, 10}, {kMsgSeek, 20}}, {{kMsgSeek, 20}}},
        {"a seek supersedes only seeks",
         {{kMsgPlayTrack, 2}, {kMsgSeek, 30}},
         {{kMsgPlayTrack, 2}, {kMsgSeek, 30}}},
        {"next drops a pause before it", {{kMsgPause, 1}, {kMsgNext, 1}}, {{kMsgNext, 1}}},
        {"shuffle and repeat go with everything older than a stop",
         {{kShuffle, 1}, {kRepeat, 2}, {kMsgStop, 1}},
         {{kMsgStop, 1}}},
        {"a superseded entry behind kept ones is dropped when it reaches the front",
         {{kMsgPause, 1}, {kMsgPlayTrack, 4}, {kMsgSeek, 1}, {kMsgSeek, 2}},
         {{kMsgPause, 1}, {kMsgPlayTrack, 4}, {kMsgSeek, 2}}},
        {"a newer play supersedes an older play and stop",
         {{kMsgStop, 1}, {kMsgPlayTrack, 1}, {kMsgPlayTrack, 7}},
         {{kMsgPlayTrack, 7}}},
        {"messages outside the set pass in order",
         {{kMsgRefreshTime, 0}, {kMsgListChanged, 0}, {kMsgTrackEnded, 1}},
         {{kMsgRefreshTime, 0}, {kMsgListChanged, 0}, {kMsgTrackEnded, 1}}},
        {"the idle kick is never dispatched", {{WM_KICKIDLE, 0}, {kMsgNext, 1}}, {{kMsgNext, 1}}},
        {"the player's own skip behind the user's stop is dropped, not the stop",
         {{kMsgPlayTrack, 2}, {kMsgStop, 1}, {kMsgNext, 0}},
         {{kMsgStop, 1}}},
        {"the user's next after a stop still wins",
         {{kMsgStop, 1}, {kMsgNext, 1}},
         {{kMsgNext, 1}}},
        {"the player's own skip still drops an older play and pause",
         {{kMsgPlayTrack, 3}, {kMsgPause, 1}, {kMsgPrevious, 0}},
         {{kMsgPrevious, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PumpAll(c.queued), c.dispatched) << c.name;
}

TEST(ThrAudioPlayMessageFilter, QuitEndsTheLoopAndStaysPosted)
{
    EnsureMessageQueue();
    PostThreadMessage(GetCurrentThreadId(), kMsgPlayTrack, 1, 1);
    PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 9, 0);
    CThrAudioPlayMessageFilter filter(0);
    int dispatched = 0;
    EXPECT_FALSE(filter.PumpMessage([&](Msg&) { ++dispatched; }));
    EXPECT_EQ(dispatched, 0);
    Msg msg;
    EXPECT_FALSE(GetMessage(msg)) << "the quit is posted again for the framework";
    EXPECT_EQ(msg.wParam, 9u);
}

TEST(ThrAudioPlayMessageFilterConcurrency, PausesAfterAWakeSoABurstCollapses)
{
    std::mutex mutex;
    std::vector<Posted> dispatched;
    std::vector<std::uint32_t> pauses;  // per step that dispatched: ms from the dispatch to its end
    std::atomic<ThreadId> pumpThread{0};
    std::thread pump([&] {
        EnsureMessageQueue();
        pumpThread = GetCurrentThreadId();
        CThrAudioPlayMessageFilter filter;  // the real 250 ms pause
        for (;;) {
            std::uint32_t at = 0;
            const bool more = filter.PumpMessage([&](Msg& m) {
                at = GetTickCount();
                std::lock_guard lock(mutex);
                dispatched.push_back({m.message, m.wParam});
                // A burst that arrives while the first request runs.
                if (m.wParam == 1) {
                    PostThreadMessage(GetCurrentThreadId(), kMsgSeek, 2, 0);
                    PostThreadMessage(GetCurrentThreadId(), kMsgSeek, 3, 0);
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
    while (pumpThread == 0)
        SleepMs(1);
    SleepMs(50);  // the pump now blocks in its wait (if not, a later try below shows the pause)
    PostThreadMessage(pumpThread, kMsgSeek, 1, 0);
    ASSERT_TRUE(stepsDone(2));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(dispatched, (std::vector<Posted>{{kMsgSeek, 1}, {kMsgSeek, 3}}));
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
        PostThreadMessage(pumpThread, kMsgSeek, static_cast<WPARAM>(10 + tries), 0);
        ASSERT_TRUE(stepsDone(++steps));
        std::lock_guard lock(mutex);
        longest = std::max(longest, pauses.back());
    }
    EXPECT_GE(longest, CThrAudioPlayMessageFilter::kBurstPauseMs) << "no pause after a wake";
    PostThreadMessage(pumpThread, WM_QUIT, 0, 0);
    pump.join();
}

}  // namespace
}  // namespace velmar
