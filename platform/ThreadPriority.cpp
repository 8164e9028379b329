/*
 * Tries round-robin real-time scheduling at its lowest priority first, then falls back to the
 * lowest nice value that the system accepts for the calling thread.
 */
#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velmar {

bool RaiseCurrentThreadPriority()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (param.sched_priority >= 0 && pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
        return true;

    // Nice values are per thread on Linux; RLIMIT_NICE bounds how low we may go.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0)
        return false;
    rlimit limit{};
    int lowest = current;
    // The limit is stored as 20 minus the nice value: 25 allows down to -5.
    if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        lowest = std::clamp(20 - static_cast<int>(limit.rlim_cur), -20, 19);
    else if (limit.rlim_cur == RLIM_INFINITY)
        lowest = -20;
    // With current 0 and lowest -5 this tries -5, -4 and so on up to -1. At least current - 1 is
    // tried, whatever the limit says.
    for (int nice = std::min(lowest, current - 1); nice < current; ++nice) {
        if (setpriority(PRIO_PROCESS, tid, nice) == 0)
            return true;
    }
    return false;
}

}  // namespace velmar
