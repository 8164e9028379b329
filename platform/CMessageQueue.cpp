/*
 * Passes messages between threads through a deque under one mutex, with the quit request kept
 * beside it as a flag and a code. Posting changes this state under the lock and then wakes a
 * waiter. Peek and Get both take from it through TakeLocked, which relies on its caller to hold
 * the mutex.
 */
#include "platform/CMessageQueue.h"

#include <chrono>

#include "platform/Clock.h"

namespace velmar {

void CMessageQueue::Post(const Msg& msg)
{
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(msg);
    }
    arrived_.notify_one();
}

void CMessageQueue::PostQuit(int exitCode)
{
    {
        std::lock_guard lock(mutex_);
        quitPending_ = true;
        quitCode_ = exitCode;
    }
    arrived_.notify_one();
}

std::optional<Msg> CMessageQueue::TakeLocked(std::uint32_t min, std::uint32_t max, bool remove)
{
    const bool any = min == 0 && max == 0;
    // With the range 5 to 5 and 3, 5, 7 queued, the 5 is taken and 3, 7 keep their order.
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if (any || (it->message >= min && it->message <= max)) {
            Msg msg = *it;
            if (remove)
                messages_.erase(it);
            return msg;
        }
    }
    // Two PostQuit calls before delivery give one WM_QUIT, with the later code.
    if (quitPending_ && (any || (WM_QUIT >= min && WM_QUIT <= max))) {
        Msg quit{WM_QUIT, static_cast<WPARAM>(quitCode_), 0, GetTickCount()};
        if (remove)
            quitPending_ = false;
        return quit;
    }
    return std::nullopt;
}

std::optional<Msg> CMessageQueue::Peek(std::uint32_t min, std::uint32_t max, bool remove)
{
    std::lock_guard lock(mutex_);
    return TakeLocked(min, max, remove);
}

Msg CMessageQueue::Get()
{
    std::unique_lock lock(mutex_);
    std::optional<Msg> msg;
    // The predicate takes the message itself, still under the lock; a spurious wake finds nothing
    // and waits on.
    arrived_.wait(lock, [&] { return (msg = TakeLocked(0, 0, true)).has_value(); });
    return *msg;
}

bool CMessageQueue::WaitFor(std::uint32_t timeoutMs)
{
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return !messages_.empty() || quitPending_; });
}

bool CMessageQueue::Empty()
{
    std::lock_guard lock(mutex_);
    return messages_.empty() && !quitPending_;
}

}  // namespace velmar
