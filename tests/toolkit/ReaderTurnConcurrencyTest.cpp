#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "toolkit/CReaderTurn.h"

namespace velmar {
namespace {

TEST(ReaderTurnConcurrency, OneReaderAtATimeAndTheNextWhenItIsFree)
{
    CReaderTurn turn;
    CEvent stopA(true, false);
    CEvent stopB(true, false);
    ASSERT_TRUE(turn.Acquire(stopA));
    std::atomic<bool> bReads{false};
    std::promise<void> bDone;
    std::thread b([&] {
        if (turn.Acquire(stopB)) {
            bReads = true;
            turn.Release();
        }
        bDone.set_value();
    });
    // While the first holds the turn, the second cannot have it.
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::yield();
        ASSERT_FALSE(bReads.load());
    }
    turn.Release();
    bDone.get_future().wait();
    b.join();
    EXPECT_TRUE(bReads.load());
}

TEST(ReaderTurnConcurrency, AStoppedWaiterGivesUpWhileTheTurnIsHeld)
{
    CReaderTurn turn;
    CEvent stopA(true, false);
    CEvent stopB(true, false);
    ASSERT_TRUE(turn.Acquire(stopA));
    std::promise<bool> got;
    std::thread b([&] { got.set_value(turn.Acquire(stopB)); });
    stopB.Set();
    turn.Wake();
    // Answered without the turn being released.
    EXPECT_FALSE(got.get_future().get());
    b.join();
    // A stop set before the wait: no turn either, even a free one.
    turn.Release();
    EXPECT_FALSE(turn.Acquire(stopB));
    EXPECT_TRUE(turn.Acquire(stopA));
    turn.Release();
}

}  // namespace
}  // namespace velmar
