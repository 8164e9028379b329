/*
 * Lets threads send each other messages by thread id. A queue has two holders: the owning thread's
 * thread-local slot, through which it reads without taking the registry lock once the queue
 * exists, and a process-wide map, through which other threads find it to post. The mutex guards
 * only the map, so the queue itself is used outside it.
 */
#include "platform/ThreadMessages.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/CMessageQueue.h"
#include "platform/Clock.h"

namespace velmar {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<ThreadId, std::shared_ptr<CMessageQueue>> queues;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;  // outlives every thread's exit hook
    return *registry;
}

std::shared_ptr<CMessageQueue> Lookup(ThreadId thread)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.queues.find(thread);
    return it == r.queues.end() ? nullptr : it->second;
}

// Unregisters the thread's queue when the thread ends.
struct QueueOwner {
    std::shared_ptr<CMessageQueue> queue;
    ~QueueOwner()
    {
        if (queue)
            ReleaseMessageQueue();
    }
};

thread_local QueueOwner tlsQueue;

CMessageQueue& OwnQueue()
{
    EnsureMessageQueue();
    return *tlsQueue.queue;
}

}  // namespace

ThreadId GetCurrentThreadId()
{
    static std::atomic<ThreadId> next{1};
    // Has no destructor to run, so the id can still be read when tlsQueue's destructor erases the
    // map entry at thread end.
    thread_local const ThreadId id = next.fetch_add(1);
    return id;
}

void EnsureMessageQueue()
{
    if (tlsQueue.queue)
        return;
    auto queue = std::make_shared<CMessageQueue>();
    Registry& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        r.queues[GetCurrentThreadId()] = queue;
    }
    tlsQueue.queue = std::move(queue);
}

void ReleaseMessageQueue()
{
    if (!tlsQueue.queue)
        return;
    Registry& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        r.queues.erase(GetCurrentThreadId());
    }
    tlsQueue.queue.reset();
}

bool PostThreadMessage(ThreadId thread, std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // The shared pointer keeps the queue alive through Post even if its thread ends and erases the
    // entry right after the lookup.
    std::shared_ptr<CMessageQueue> queue = Lookup(thread);
    if (!queue)
        return false;
    queue->Post(Msg{message, wParam, lParam, GetTickCount()});
    return true;
}

void PostQuitMessage(int exitCode)
{
    OwnQueue().PostQuit(exitCode);
}

bool PeekMessage(Msg& msg, std::uint32_t min, std::uint32_t max, bool remove)
{
    std::optional<Msg> found = OwnQueue().Peek(min, max, remove);
    if (!found)
        return false;
    msg = *found;
    return true;
}

bool GetMessage(Msg& msg)
{
    // msg is overwritten before the test, so the caller also gets the WM_QUIT message when the
    // result is false.
    msg = OwnQueue().Get();
    return msg.message != WM_QUIT;
}

bool WaitForPostedMessage(std::uint32_t timeoutMs)
{
    return OwnQueue().WaitFor(timeoutMs);
}

}  // namespace velmar
