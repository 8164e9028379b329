/*
 * Checks that raising the priority affects the calling thread alone and that the return value is
 * honest. A worker raises itself and compares its own scheduling before and after; the main thread
 * must stay as it was.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "platform/ThreadPriority.h"

namespace velmar {
namespace {

TEST(ThreadPriority, RaisesOnlyTheCallingThreadAndSaysWhetherItDid)
{
    const auto mainTid = static_cast<id_t>(syscall(SYS_gettid));
    const int mainNice = getpriority(PRIO_PROCESS, mainTid);
    bool raised = false;
    bool above = false;
    std::thread worker([&] {
        // Linux keeps the nice value per thread, so getpriority is given the thread id.
        const auto tid = static_cast<id_t>(syscall(SYS_gettid));
        const int before = getpriority(PRIO_PROCESS, tid);
        raised = RaiseCurrentThreadPriority();
        int policy = 0;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        // Either a real-time policy or a lower nice value counts as raised.
        above =
            policy == SCHED_RR || policy == SCHED_FIFO || getpriority(PRIO_PROCESS, tid) < before;
    });
    worker.join();
    // The raise may be denied for lack of rights, so the test compares the answer with the effect
    // instead of demanding success.
    EXPECT_EQ(raised, above);
    EXPECT_EQ(getpriority(PRIO_PROCESS, mainTid), mainNice);
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    EXPECT_EQ(policy, SCHED_OTHER);
}

}  // namespace
}  // namespace velmar
