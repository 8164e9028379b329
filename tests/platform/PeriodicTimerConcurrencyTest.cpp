/*
 * Runs CPeriodicTimer against real time. The ticks arrive on another thread than the test's, so
 * callbacks count in atomics and WaitUntil polls those counts. Short periods test the schedule
 * itself, while a period of 60000 ms keeps periodic ticks out of the way, so that a tick seen
 * there comes from a kick. Time limits are far above the expected durations, to bear a busy
 * machine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/CPeriodicTimer.h"

namespace velmar {
namespace {

// Polls about every millisecond until the condition holds, or returns false once the time is up.
// The condition is tested before the clock, so one that has become true still counts after a late
// wake-up. The steady clock keeps changes of the system time out of it.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(PeriodicTimerConcurrency, TicksUntilStoppedAndNotAfter)
{
    CPeriodicTimer timer;
    std::atomic<int> ticks{0};
    ASSERT_TRUE(timer.Start(5, [&] { ++ticks; }));
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return ticks.load() >= 5; }));
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    const int stopped = ticks.load();
    // 30 ms are six periods of 5 ms, enough for a tick after Stop to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), stopped);
}

TEST(PeriodicTimerConcurrency, StopDoesNotWaitForTheNextDeadline)
{
    CPeriodicTimer timer;
    ASSERT_TRUE(timer.Start(60000, [] {}));
    const auto before = std::chrono::steady_clock::now();
    timer.Stop();
    // A Stop that slept until the next deadline would take about 60 s; half of that separates the
    // two cases clearly.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TEST(PeriodicTimerConcurrency, StopFromInsideATickAndRestart)
{
    CPeriodicTimer timer;
    std::atomic<int> ticks{0};
    // Here Stop runs inside the timer's own callback, so it must not wait for that callback to
    // finish, or it would wait for itself.
    ASSERT_TRUE(timer.Start(2, [&] {
        if (++ticks == 3)
            timer.Stop();
    }));
    ASSERT_TRUE(WaitUntil([&] { return !timer.IsRunning(); }));
    // Ten more periods: a fourth tick would show by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), 3);

    std::atomic<int> again{0};
    // A timer stopped from its own tick can be started again with a new callback.
    ASSERT_TRUE(timer.Start(2, [&] { ++again; }));
    ASSERT_TRUE(WaitUntil([&] { return again.load() >= 2; }));
}

TEST(PeriodicTimerConcurrency, KickTicksAtOnceAndLeavesTheScheduleAlone)
{
    CPeriodicTimer timer;
    timer.Kick();  // not running: nothing happens, nothing waits
    std::atomic<int> ticks{0};
    ASSERT_TRUE(timer.Start(60000, [&] { ++ticks; }));
    for (int i = 1; i <= 3; ++i) {
        timer.Kick();
        // Waiting for each tick before the next kick keeps two kicks from merging into one, so the
        // exact count of 3 below is fair.
        ASSERT_TRUE(WaitUntil([&] { return ticks.load() >= i; }));
    }
    timer.Stop();
    EXPECT_EQ(ticks.load(), 3);

    // A thousand kicks do not push the periodic ticks away: were each kick
    // to take a period off the schedule, the next one would be 20 s out.
    std::atomic<int> all{0};
    ASSERT_TRUE(timer.Start(20, [&] { ++all; }));
    for (int i = 0; i < 1000; ++i) {
        // Read before the kick, so that its tick cannot be missed. A periodic tick may satisfy the
        // wait as well.
        const int seen = all.load();
        timer.Kick();
        ASSERT_TRUE(WaitUntil([&] { return all.load() > seen; }));
    }
    const int afterKicks = all.load();
    // Three periods take about 60 ms; a schedule 20 s away would exceed the 10 s limit.
    ASSERT_TRUE(WaitUntil([&] { return all.load() >= afterKicks + 3; }, 10000));
    timer.Stop();
}

TEST(PeriodicTimerConcurrency, DelayedKicksTickAtOnceAndThePeriodResumesAfterThem)
{
    CPeriodicTimer timer;
    timer.KickAndDelay();  // not running: nothing happens, nothing waits
    std::atomic<int> ticks{0};
    ASSERT_TRUE(timer.Start(60000, [&] { ++ticks; }));
    for (int i = 1; i <= 3; ++i) {
        timer.KickAndDelay();
        ASSERT_TRUE(WaitUntil([&] { return ticks.load() >= i; }));
    }
    timer.Stop();
    EXPECT_EQ(ticks.load(), 3);

    // Once the kicks stop, the periodic ticks come again: a watchdog fed by
    // the kicks still runs when its feeder goes quiet.
    std::atomic<int> all{0};
    ASSERT_TRUE(timer.Start(20, [&] { ++all; }));
    for (int i = 0; i < 100; ++i) {
        const int seen = all.load();
        timer.KickAndDelay();
        ASSERT_TRUE(WaitUntil([&] { return all.load() > seen; }));
    }
    const int afterKicks = all.load();
    // No kick comes any more, so these three ticks have to be periodic ones. A timer that waited
    // for another kick would run into the limit.
    ASSERT_TRUE(WaitUntil([&] { return all.load() >= afterKicks + 3; }, 10000));
    timer.Stop();
}

}  // namespace
}  // namespace velmar
