// The messenger between the buffer switch and the rest: every end delivered
// once and in order, with its own generation, the wakes folded, a flush that
// delivers at once, and a full ring that refuses instead of overwriting.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "output/CRendererMessenger.h"

namespace velmar {
namespace {

struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CRendererMessenger::TrackEnd> ends;
    int feederWakes = 0;
    int timerKicks = 0;
    bool block = false;  // holds the delivery thread in its first end

    CRendererMessenger::Deliveries Deliveries()
    {
        return {[this](const CRendererMessenger::TrackEnd& end) {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return !block; });
                    ends.push_back(end);
                    changed.notify_all();
                },
                [this] {
                    std::lock_guard lock(mutex);
                    ++feederWakes;
                    changed.notify_all();
                },
                [this] {
                    std::lock_guard lock(mutex);
                    ++timerKicks;
                    changed.notify_all();
                }};
    }
};

TEST(RendererMessengerConcurrencyTest, EndsArriveOnceInOrderWithTheirGeneration)
{
    Recorder recorder;
    CRendererMessenger messenger(recorder.Deliveries());
    constexpr std::uint32_t kEnds = 1000;
    for (std::uint32_t i = 0; i < kEnds; ++i) {
        // A full ring has fewer than i - kCapacity taken: wait until one more
        // is (a switch never posts this many before the thread runs).
        while (!messenger.PostTrackEnd({i % 2 == 0, i % 3 == 0, i})) {
            std::unique_lock lock(recorder.mutex);
            recorder.changed.wait(
                lock, [&] { return recorder.ends.size() + CRendererMessenger::kCapacity > i; });
        }
    }
    {
        std::unique_lock lock(recorder.mutex);
        ASSERT_TRUE(recorder.changed.wait_for(lock, std::chrono::seconds(60),
                                              [&] { return recorder.ends.size() == kEnds; }));
    }
    for (std::uint32_t i = 0; i < kEnds; ++i) {
        EXPECT_EQ(recorder.ends[i].generation, i);
        EXPECT_EQ(recorder.ends[i].stopped, i % 2 == 0);
        EXPECT_EQ(recorder.ends[i].natural, i % 3 == 0);
    }
}

TEST(RendererMessengerConcurrencyTest, FlushDeliversWhatWasPostedBeforeItReturns)
{
    Recorder recorder;
    CRendererMessenger messenger(recorder.Deliveries());
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(messenger.PostTrackEnd({true, true, static_cast<std::uint32_t>(round)}));
        messenger.WakeFeeder();
        messenger.Flush();
        std::lock_guard lock(recorder.mutex);
        ASSERT_EQ(recorder.ends.size(), static_cast<std::size_t>(round + 1));
        EXPECT_GE(recorder.feederWakes, 1);
    }
    messenger.KickTimer();
    messenger.Flush();
    std::lock_guard lock(recorder.mutex);
    EXPECT_GE(recorder.timerKicks, 1);
}

TEST(RendererMessengerConcurrencyTest, AFullRingRefusesAndLosesNothingTaken)
{
    Recorder recorder;
    {
        std::lock_guard lock(recorder.mutex);
        recorder.block = true;
    }
    CRendererMessenger messenger(recorder.Deliveries());
    // The delivery thread takes the first end and is held in its delivery;
    // the ring then fills up behind it.
    std::uint32_t posted = 0;
    while (messenger.PostTrackEnd({false, true, posted}))
        ++posted;
    EXPECT_GE(posted, CRendererMessenger::kCapacity);
    EXPECT_LE(posted, CRendererMessenger::kCapacity + 1);
    {
        std::lock_guard lock(recorder.mutex);
        recorder.block = false;
        recorder.changed.notify_all();
    }
    messenger.Flush();
    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.ends.size(), posted);
    for (std::uint32_t i = 0; i < posted; ++i)
        EXPECT_EQ(recorder.ends[i].generation, i);
}

}  // namespace
}  // namespace velmar
