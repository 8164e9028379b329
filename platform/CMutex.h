#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/CEvent.h"

namespace velmar {

// A recursive mutex that can be waited for with a time-out.
class CMutex {
public:
    bool Lock(std::uint32_t timeoutMs = kInfinite)
    {
        if (timeoutMs == kInfinite) {
            mutex_.lock();
            return true;
        }
        return mutex_.try_lock_for(std::chrono::milliseconds(timeoutMs));
    }
    void Unlock() { mutex_.unlock(); }

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_timed_mutex mutex_;
};

}  // namespace velmar
