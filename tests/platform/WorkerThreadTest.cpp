/*
 * Checks the worker thread's life cycle and message loop through a subclass that counts what the
 * loop does to it. A thread is created suspended but already has a queue, and runs once resumed;
 * the tests post messages to its id and read the counters back from the test thread under one
 * mutex. A stop is asked for by a message that carries the exit code, and waiting for the end
 * first makes the results final.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/CWorkerThread.h"
#include "platform/Clock.h"
#include "platform/ThreadMessages.h"

namespace velmar {
namespace {

// Records what the framework loop dispatches and how often it idles.
class RecordingThread : public CWorkerThread {
public:
    RecordingThread()
    {
        MapMessage(WM_APP + 1, [this](WPARAM w, LPARAM) { Record(w); });
        // PostQuitMessage takes no thread id and ends the loop of the calling thread, so it has to
        // run in a handler on the worker; w becomes the exit code.
        MapMessage(WM_APP + 2, [](WPARAM w, LPARAM) { PostQuitMessage(static_cast<int>(w)); });
    }
    std::vector<WPARAM> Seen()
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    int IdleSteps()
    {
        std::lock_guard lock(mutex_);
        return idleSteps_;
    }
    int Unmapped()
    {
        std::lock_guard lock(mutex_);
        return unmapped_;
    }

protected:
    bool InitInstance() override
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        return true;
    }
    bool OnIdle(long count) override
    {
        std::lock_guard lock(mutex_);
        ++idleSteps_;
        // Within a phase count is 0, 1, 2: the first two calls ask for another step, the third
        // answers false and the loop blocks.
        return count < 2;  // three idle steps per idle phase
    }
    void OnUnmappedMessage(const Msg&) override
    {
        std::lock_guard lock(mutex_);
        ++unmapped_;
    }

public:
    bool Started()
    {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    void Record(WPARAM w)
    {
        std::lock_guard lock(mutex_);
        seen_.push_back(w);
    }
    // Guards the fields below, which the worker writes while the test thread polls them.
    std::mutex mutex_;
    std::vector<WPARAM> seen_;
    int idleSteps_ = 0;
    int unmapped_ = 0;
    bool started_ = false;
};

TEST(WorkerThreadConcurrency, RunsOnlyAfterResumeAndDispatchesInOrder)
{
    auto thread = std::make_shared<RecordingThread>();
    ASSERT_TRUE(thread->CreateThread("test"));
    ASSERT_NE(thread->GetThreadId(), 0u);
    // Posting right after creation reaches the queue even though nothing runs yet.
    for (WPARAM i = 0; i < 50; ++i)
        ASSERT_TRUE(PostThreadMessage(thread->GetThreadId(), WM_APP + 1, i, 0));
    // No handler is mapped for this number, so it must reach OnUnmappedMessage, once.
    ASSERT_TRUE(PostThreadMessage(thread->GetThreadId(), WM_APP + 9, 0, 0));
    SleepMs(50);
    EXPECT_FALSE(thread->Started()) << "a suspended thread must not run";
    ASSERT_TRUE(thread->ResumeThread());
    // Queued behind the 51 earlier messages, so those are dispatched before the loop ends.
    ASSERT_TRUE(PostThreadMessage(thread->GetThreadId(), WM_APP + 2, 42, 0));
    ASSERT_TRUE(thread->WaitForEnd(5000));
    EXPECT_EQ(thread->ExitCode(), 42);
    std::vector<WPARAM> expected;
    for (WPARAM i = 0; i < 50; ++i)
        expected.push_back(i);
    EXPECT_EQ(thread->Seen(), expected);
    EXPECT_EQ(thread->Unmapped(), 1);
    EXPECT_FALSE(PostThreadMessage(thread->GetThreadId(), WM_APP + 1, 0, 0));
}

TEST(WorkerThreadConcurrency, IdlesWhenTheQueueRunsDryAndStopsAsked)
{
    auto thread = std::make_shared<RecordingThread>();
    ASSERT_TRUE(thread->CreateThread());
    ASSERT_TRUE(thread->ResumeThread());
    // Wait for the steps, then watch a while that no more come.
    const auto stepsReach = [&](int steps) {
        for (int i = 0; i < 10000 && thread->IdleSteps() < steps; ++i)
            SleepMs(1);
        // Returning at once could hide an extra step; the pause lets an overshoot show in the
        // count.
        SleepMs(50);
        return thread->IdleSteps();
    };
    EXPECT_EQ(stepsReach(3), 3) << "idle steps until one answers false, then block";
    PostThreadMessage(thread->GetThreadId(), WM_APP + 1, 1, 0);
    EXPECT_EQ(stepsReach(6), 6) << "a dispatched message starts a new idle phase";
    // WM_QUIT posted directly ends the loop without a mapped handler, with 3 as the exit code.
    PostThreadMessage(thread->GetThreadId(), WM_QUIT, 3, 0);
    ASSERT_TRUE(thread->WaitForEnd(5000));
    EXPECT_EQ(thread->ExitCode(), 3);
}

TEST(WorkerThreadConcurrency, WaitForEndTimesOutWhileRunningAndOwnerMayLetGo)
{
    auto thread = std::make_shared<RecordingThread>();
    ASSERT_TRUE(thread->CreateThread());
    ASSERT_TRUE(thread->ResumeThread());
    EXPECT_FALSE(thread->WaitForEnd(50));
    // Copied before the reset, because the stop message is sent after the test has given up its
    // pointer.
    const ThreadId id = thread->GetThreadId();
    std::weak_ptr<RecordingThread> weak = thread;
    thread.reset();
    EXPECT_FALSE(weak.expired()) << "the running thread keeps its object alive";
    PostThreadMessage(id, WM_APP + 2, 0, 0);
    for (int i = 0; i < 500 && !weak.expired(); ++i)
        SleepMs(10);
    EXPECT_TRUE(weak.expired()) << "the object goes when its thread ends";
}

TEST(WorkerThread, DestroyingANeverResumedThreadDoesNotRunIt)
{
    RecordingThread thread;  // not shared: the destructor waits
    ASSERT_TRUE(thread.CreateThread());
    EXPECT_FALSE(thread.Started());
}

}  // namespace
}  // namespace velmar
