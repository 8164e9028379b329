#include <gtest/gtest.h>

#include <thread>

#include "platform/CCommandQueue.h"

namespace velmar {
namespace {

// Long enough that a wait which is not ended by its item fails the test by
// the test's own time-out instead of passing late.
constexpr std::uint32_t kForeverMs = 3'600'000;

TEST(CommandQueue, WaitForMatchLooksOnlyAtMatchingItemsAndTakesNothing)
{
    CCommandQueue<int> queue;
    const auto isSeven = [](int item) { return item == 7; };
    queue.Post(1);
    queue.Post(2);
    EXPECT_FALSE(queue.WaitForMatch(isSeven, 0)) << "items that do not match end no wait";
    queue.Post(7);
    EXPECT_TRUE(queue.WaitForMatch(isSeven, kForeverMs));
    EXPECT_EQ(queue.TryTake(), 1) << "the wait takes nothing";
    EXPECT_EQ(queue.TryTake(), 2);
    EXPECT_EQ(queue.TryTake(), 7);
    EXPECT_FALSE(queue.TryTake().has_value());
}

TEST(CommandQueueConcurrency, WaitForMatchEndsWhenTheMatchIsPosted)
{
    CCommandQueue<int> queue;
    std::thread poster([&] {
        queue.Post(3);  // wakes the wait, which must go on waiting
        queue.Post(9);
    });
    EXPECT_TRUE(queue.WaitForMatch([](int item) { return item == 9; }, kForeverMs));
    poster.join();
    EXPECT_EQ(queue.TryTake(), 3);
    EXPECT_EQ(queue.TryTake(), 9);
}

}  // namespace
}  // namespace velmar
