/*
 * Implements the event as a flag under a mutex, with a condition variable that wakes all waiters
 * in manual mode and one in auto mode.
 */
#include "platform/CEvent.h"

#include <chrono>

namespace velmar {

void CEvent::Set()
{
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    if (manualReset_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void CEvent::Reset()
{
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool CEvent::IsSet()
{
    std::lock_guard lock(mutex_);
    return set_;
}

bool CEvent::Wait(std::uint32_t timeoutMs)
{
    std::unique_lock lock(mutex_);
    if (timeoutMs == kInfinite)
        changed_.wait(lock, [this] { return set_; });
    else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return set_; }))
        return false;
    // Cleared under the same lock that saw it set, so one Set lets only one waiter through.
    if (!manualReset_)
        set_ = false;
    return true;
}

}  // namespace velmar
