// The buffer switch on the driver's real-time thread: it may take the
// renderer's locks only by try-lock and may not allocate. This program counts
// every operator new and every pthread_mutex_lock made on a thread while it is
// watched, and calls the switch by hand on such a thread: a join, the track
// ends and their posts, the wakes of the feeder.
// The replaced operator new and delete are malloc and free: GCC, seeing both
// inlined, takes the pair for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "output/HandDriver.h"
#include "output/RendererFixture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMAR_PROBE_OFF 1  // the sanitizers own allocation and locking
#endif

namespace {

thread_local bool t_watched = false;
std::atomic<int> g_allocations{0};
std::atomic<int> g_locks{0};

}  // namespace

#ifndef VELMAR_PROBE_OFF
void* operator new(std::size_t bytes)
{
    if (t_watched)
        g_allocations.fetch_add(1);
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes)
{
    return operator new(bytes);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    using Lock = int (*)(pthread_mutex_t*);
    // Constant-initialised: no guard, which could itself lock.
    static Lock real = nullptr;
    if (real == nullptr)
        real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (t_watched)
        g_locks.fetch_add(1);
    return real(mutex);
}
#endif

namespace velmar::test {
namespace {

class RealTimeSwitchTest : public RendererTest {
protected:
    void SetUp() override
    {
#ifdef VELMAR_PROBE_OFF
        GTEST_SKIP() << "a sanitizer build counts nothing here";
#endif
        RendererTest::SetUp();
        HandDriver::takesOutputReady = true;
        SetDevice(u"Hand driver");
    }

    // One buffer half called as the driver's thread would, watched.
    void WatchedSwitch(int half)
    {
        const int allocations = g_allocations.load();
        const int locks = g_locks.load();
        t_watched = true;
        HandDriver::host->bufferSwitchTimeInfo(nullptr, half, ASIOTrue);
        t_watched = false;
        EXPECT_EQ(g_allocations.load() - allocations, 0) << "allocations in the switch";
        EXPECT_EQ(g_locks.load() - locks, 0) << "blocking locks in the switch";
    }

    CScopedDriverProvider provider_{std::make_shared<HandDriverProvider>()};
};

TEST_F(RealTimeSwitchTest, TheSwitchNeitherAllocatesNorBlocks)
{
    // The probe sees what it must see, or it proves nothing.
    {
        t_watched = true;
        std::mutex m;
        m.lock();
        m.unlock();
        static int* volatile kept = nullptr;  // the compiler may not drop the new
        kept = new int(1);
        t_watched = false;
        delete kept;
        ASSERT_GE(g_locks.load(), 1);
        ASSERT_GE(g_allocations.load(), 1);
    }

    MakeRenderer();
    const auto a = MakePcm16(100, 2, 1);
    const auto b = MakePcm16(50, 2, 2);
    renderer_->PrepareSlot(2, 4, true, 0, 44100, false);
    renderer_->PrepareSlot(2, 4, true, 1, 44100, false);
    PushTrack(0, a, kSampleFormatPcm16, 2, 44100);
    PushTrack(1, b, kSampleFormatPcm16, 2, 44100);
    StartConverted(16, 44100, ChunksFor(100), ChunksFor(50));

    // Data, the join with its post, the second end, the stop's countdown.
    for (int i = 0; i < 5; ++i)
        WatchedSwitch(i % 2);
    renderer_->DeliverSwitchPosts();
    std::vector<std::pair<WPARAM, LPARAM>> ends;
    Msg msg;
    while (PeekMessage(msg, kMsgTrackEnded, kMsgTrackEnded, true))
        ends.emplace_back(msg.wParam, msg.lParam);
    EXPECT_EQ(ends, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 1}, {1, 1}}))
        << "the posts still reach the player, in order";
    renderer_->StopOutput(false);
}

}  // namespace
}  // namespace velmar::test
