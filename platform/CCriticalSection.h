#pragma once

#include <mutex>

namespace velmar {

// A lock that its owner may take again (the desktop's critical sections are recursive).
class CCriticalSection {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

    // Lockable, so std::scoped_lock works too.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace velmar
