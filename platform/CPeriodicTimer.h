#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velmar {

// A periodic timer on a thread of its own, in the manner of the desktop's
// multimedia timers. Ticks follow absolute deadlines on the monotonic clock,
// so the period does not drift with the work done in a tick; a tick that
// runs late is not made up by a burst.
class CPeriodicTimer {
public:
    CPeriodicTimer() = default;
    ~CPeriodicTimer() { Stop(); }
    CPeriodicTimer(const CPeriodicTimer&) = delete;
    CPeriodicTimer& operator=(const CPeriodicTimer&) = delete;

    // Stops a running timer first. False when no thread could be made.
    bool Start(std::uint32_t periodMs, std::function<void()> tick);
    // Returns when no tick runs any more. From inside a tick it only asks the
    // timer to end after that tick.
    void Stop();
    bool IsRunning();
    // Runs a tick now, off the schedule; the periodic ticks keep their times.
    // Never waits for a tick in progress.
    void Kick();
    // Runs a tick now and the next periodic one a whole period after it: for
    // kicks that come often enough to stand in for the period, which then
    // wakes the thread only when they stop.
    void KickAndDelay();

private:
    // Shared with the thread, so a thread let go from inside its own tick
    // never touches a destroyed timer.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool kick = false;
        bool delay = false;  // with the kick: the schedule starts again from it
    };
    static void Body(std::shared_ptr<State> state, std::uint32_t periodMs,
                     std::function<void()> tick);
    void Ask(bool delay);

    std::mutex threadLock_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace velmar
