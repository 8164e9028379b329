/*
 * Checks the platform layer's basic pieces: events that wake threads, the tick clock, page-aligned
 * memory and loading of modules. The event tests depend on real time, with long limits where
 * something must happen and short pauses where nothing may.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/CEvent.h"
#include "platform/CModule.h"
#include "platform/Clock.h"
#include "platform/PageMemory.h"

namespace velmar {
namespace {

TEST(EventConcurrency, AutoResetReleasesOneWaiterPerSet)
{
    CEvent event(false, false);
    std::atomic<int> woken{0};
    // Generous waits: on a busy machine a waiter may start late.
    std::thread a([&] { woken += event.Wait(30000) ? 1 : 0; });
    std::thread b([&] { woken += event.Wait(30000) ? 1 : 0; });
    SleepMs(50);
    event.Set();
    // Waits up to about 10 s for the first waiter and goes on as soon as it has woken.
    for (int i = 0; i < 10000 && woken.load() == 0; ++i)
        SleepMs(1);
    SleepMs(50);  // a second waiter released by the same set would show by now
    EXPECT_EQ(woken.load(), 1);
    event.Set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_FALSE(event.IsSet()) << "each wake takes the signal";
}

TEST(Event, ManualResetStaysSetAndTimesOut)
{
    CEvent event(true, false);
    // Taken before the wait, so the measured time cannot come out shorter than the wait itself.
    const std::uint32_t start = GetTickCount();
    EXPECT_FALSE(event.Wait(60));
    EXPECT_GE(TicksSince(start, GetTickCount()), 60u);
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(PageMemory, AlignedZeroedAndOwned)
{
    CPageBuffer buffer(100000);
    ASSERT_TRUE(buffer.Valid());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Data()) % PageSize(), 0u);
    for (std::uint8_t b : buffer.Bytes())
        ASSERT_EQ(b, 0);
    // The move hands over the pages and leaves the source invalid, so they have one owner. Size
    // reports the bytes asked for, not a count rounded up to whole pages.
    CPageBuffer moved = std::move(buffer);
    EXPECT_FALSE(buffer.Valid());
    EXPECT_EQ(moved.Size(), 100000u);
    EXPECT_EQ(PageAlloc(0), nullptr);
    PageFree(nullptr, 10);  // ignored
}

TEST(Module, FolderAndLoadFailure)
{
    // Expects the test program to be named platform_tests and to lie in the module folder.
    EXPECT_TRUE(std::filesystem::exists(ModuleFolder() / "platform_tests"));
    CModule module;
    EXPECT_FALSE(module.Load(ModuleFolder() / "no-such-module.so"));
    EXPECT_FALSE(module.LastError().empty());
    // After a failed load a lookup gives null.
    EXPECT_EQ(module.Symbol("anything"), nullptr);
}

}  // namespace
}  // namespace velmar
