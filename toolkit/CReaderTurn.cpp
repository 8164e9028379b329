#include "toolkit/CReaderTurn.h"

namespace velmar {

bool CReaderTurn::Acquire(CEvent& stop)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !taken_ || stop.IsSet(); });
    if (stop.IsSet())
        return false;
    taken_ = true;
    return true;
}

void CReaderTurn::Release()
{
    {
        std::lock_guard lock(mutex_);
        taken_ = false;
    }
    changed_.notify_all();
}

void CReaderTurn::Wake()
{
    // Under the lock, so a waiter between its check and its sleep sees it.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

}  // namespace velmar
