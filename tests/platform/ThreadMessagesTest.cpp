/*
 * Checks the per-thread message queues: order, blocking, range filters, the quit request and
 * failing posts. Tests with a receiver run it in a QueueThread, which has its queue ready before
 * anyone can learn its id. The results are read after that thread was joined, or through atomics
 * while it still runs. The other tests post to their own thread or to threads that cannot receive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/CEvent.h"
#include "platform/Clock.h"
#include "platform/ThreadMessages.h"

namespace velmar {
namespace {

// A thread that owns a queue and hands its id out before it starts taking messages.
class QueueThread {
public:
    // Returns once the thread has its queue and its id is stored, so a post to Id() cannot come
    // too early. The thread starts in the constructor's body because ready_ is declared after
    // thread_ and would not exist yet in the initializer list.
    template <class Body>
    explicit QueueThread(Body body)
    {
        thread_ = std::thread([this, body] {
            EnsureMessageQueue();
            id_ = GetCurrentThreadId();
            ready_.Set();
            body();
        });
        ready_.Wait();
    }
    // Waits for the body to end, so the body has to end by itself. Destroying a joinable
    // std::thread would terminate the program.
    ~QueueThread() { Join(); }
    void Join()
    {
        // Lets a test call Join early and the destructor call it again.
        if (thread_.joinable())
            thread_.join();
    }
    ThreadId Id() const { return id_; }

private:
    std::thread thread_;
    ThreadId id_ = 0;
    CEvent ready_;
};

TEST(ThreadMessagesConcurrency, EachSendersOrderIsKept)
{
    constexpr int kSenders = 6;
    constexpr int kPerSender = 2000;
    // Sized before the threads start and touched by the receiver alone until it is joined, so it
    // needs no lock.
    std::vector<std::vector<LPARAM>> seen(kSenders);
    QueueThread receiver([&] {
        Msg msg;
        int received = 0;
        // Stops after 6 * 2000 = 12000 messages; a lost one would leave the receiver waiting.
        while (received < kSenders * kPerSender && GetMessage(msg)) {
            seen[msg.wParam].push_back(msg.lParam);
            ++received;
        }
    });
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        // The sender's number is captured by value, as the loop variable changes while the threads
        // run.
        senders.emplace_back([&, s] {
            for (int i = 0; i < kPerSender; ++i)
                ASSERT_TRUE(PostThreadMessage(receiver.Id(), WM_APP + 1, s, i));
        });
    }
    for (auto& t : senders)
        t.join();
    receiver.Join();  // returns once every message has arrived
    for (int s = 0; s < kSenders; ++s) {
        ASSERT_EQ(seen[s].size(), static_cast<size_t>(kPerSender));
        for (int i = 0; i < kPerSender; ++i)
            ASSERT_EQ(seen[s][i], i) << "sender " << s;
    }
}

TEST(ThreadMessagesConcurrency, BlockingGetWakesOnPost)
{
    std::atomic<std::uint32_t> gotAt{0};
    std::atomic<std::uint32_t> message{0};
    const std::uint32_t start = GetTickCount();
    {
        // The inner block ends with the destructor's join, so message and gotAt are final when
        // they are checked below.
        QueueThread receiver([&] {
            Msg msg;
            GetMessage(msg);
            message = msg.message;
            gotAt = GetTickCount();
        });
        // Gives the receiver time to block. As start was taken earlier, the message cannot arrive
        // before 100 ms have passed.
        SleepMs(100);
        EXPECT_EQ(message.load(), 0u) << "GetMessage returned before anything was posted";
        PostThreadMessage(receiver.Id(), WM_APP + 7, 0, 0);
    }
    EXPECT_EQ(message.load(), WM_APP + 7);
    EXPECT_GE(TicksSince(start, gotAt.load()), 100u);
}

TEST(ThreadMessages, PeekWithRangeTakesOnlyMessagesInRange)
{
    EnsureMessageQueue();
    const ThreadId self = GetCurrentThreadId();
    PostThreadMessage(self, 0x8001, 1, 0);
    PostThreadMessage(self, 0x8010, 2, 0);
    PostThreadMessage(self, 0x8005, 3, 0);
    Msg msg;
    // Both ends of the range count. Among matching messages the order of posting decides, so
    // 0x8010 comes before the smaller 0x8005.
    ASSERT_TRUE(PeekMessage(msg, 0x8005, 0x8010, false));
    EXPECT_EQ(msg.wParam, 2u) << "the first message in the range, left in place";
    ASSERT_TRUE(PeekMessage(msg, 0x8005, 0x8010, true));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessage(msg, 0x8005, 0x8010, true));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(msg, 0x8005, 0x8010, true));
    // A range of 0 to 0 means no filter.
    ASSERT_TRUE(PeekMessage(msg, 0, 0, true));
    EXPECT_EQ(msg.wParam, 1u) << "the message outside the range is still there";
    EXPECT_FALSE(PeekMessage(msg, 0, 0, true));
}

TEST(ThreadMessages, QuitComesAfterPostedMessages)
{
    EnsureMessageQueue();
    // Requested before the post, yet delivered after it: the quit waits until the posted messages
    // are taken.
    PostQuitMessage(7);
    PostThreadMessage(GetCurrentThreadId(), WM_APP + 1, 0, 0);
    Msg msg;
    EXPECT_TRUE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_APP + 1);
    // False marks the quit request, but msg is still filled in, with the exit code in wParam.
    EXPECT_FALSE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessage(msg, 0, 0, true)) << "the quit request is taken once";
}

TEST(ThreadMessages, PostFailsForThreadsWithoutQueue)
{
    ThreadId ended = 0;
    std::thread t([&] {
        EnsureMessageQueue();
        ended = GetCurrentThreadId();
    });
    t.join();
    EXPECT_FALSE(PostThreadMessage(ended, WM_APP, 0, 0)) << "the queue goes with its thread";
    EXPECT_FALSE(PostThreadMessage(0, WM_APP, 0, 0));
    ThreadId noQueue = 0;
    // This thread never makes a queue, so its id is valid but cannot be posted to.
    std::thread u([&] { noQueue = GetCurrentThreadId(); });
    u.join();
    EXPECT_FALSE(PostThreadMessage(noQueue, WM_APP, 0, 0));
}

}  // namespace
}  // namespace velmar
