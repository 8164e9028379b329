/*
 * Runs a parallel loop over shared atomic counters to show that each index is handled exactly
 * once, and that an exception thrown in one row reaches the caller after the other threads have
 * come to rest.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "toolkit/ParallelRows.h"

namespace velmar {
namespace {

TEST(ParallelRows, EveryRowOnceForEveryCountAndThreadCount)
{
    for (const std::size_t count : {0U, 1U, 255U, 256U, 257U, 10000U}) {
        for (const unsigned threads : {0U, 1U, 4U, 64U}) {
            // One counter per row: a skipped row shows 0 and a repeated one 2.
            std::vector<std::atomic<int>> calls(count);
            ForEachRowInParallel(count, threads, [&](std::size_t i) { ++calls[i]; });
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(calls[i].load(), 1)
                    << "row " << i << " of " << count << ", " << threads << " threads";
        }
    }
}

TEST(ParallelRows, AnExceptionComesBackAfterEveryThreadStopped)
{
    std::atomic<int> running = 0;
    std::atomic<int> done = 0;
    const auto work = [&](std::size_t i) {
        ++running;
        // The throw skips both later steps, so this row stays counted in running and is missing
        // from done.
        if (i == 3000)
            throw std::runtime_error("row 3000");
        ++done;
        --running;
    };
    EXPECT_THROW(ForEachRowInParallel(10000, 4, work), std::runtime_error);
    // Only the throwing call is left counted as running: no thread goes on.
    EXPECT_EQ(running.load(), 1);
    EXPECT_LT(done.load(), 10000);
}

}  // namespace
}  // namespace velmar
