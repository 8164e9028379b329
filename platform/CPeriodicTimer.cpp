/*
 * Runs a callback on a worker thread that sleeps until an absolute deadline, a kick or a stop.
 * Timer and worker share a State with its own mutex; threadLock_ guards which State and thread are
 * current and is taken before the State's mutex. Every Start makes a fresh State, so a detached
 * worker of an earlier run still sees its own stop flag.
 */
#include "platform/CPeriodicTimer.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace velmar {

bool CPeriodicTimer::Start(std::uint32_t periodMs, std::function<void()> tick)
{
    Stop();
    std::lock_guard lock(threadLock_);
    auto state = std::make_shared<State>();
    try {
        thread_ = std::thread(&CPeriodicTimer::Body, state, periodMs == 0 ? 1u : periodMs,
                              std::move(tick));
    } catch (const std::system_error&) {
        return false;
    }
    state_ = std::move(state);
    return true;
}

void CPeriodicTimer::Stop()
{
    // Joined only after threadLock_ is released: a running tick may call Kick or Stop, which need
    // that lock, and the join would then never end.
    std::thread ending;
    {
        std::lock_guard lock(threadLock_);
        if (state_) {
            std::lock_guard stateLock(state_->mutex);
            state_->stop = true;
            state_->wake.notify_all();
        }
        state_.reset();
        if (!thread_.joinable())
            return;
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // ends when the running tick returns
            return;
        }
        ending = std::move(thread_);
    }
    ending.join();
}

bool CPeriodicTimer::IsRunning()
{
    std::lock_guard lock(threadLock_);
    return state_ != nullptr;
}

void CPeriodicTimer::Kick()
{
    Ask(false);
}

void CPeriodicTimer::KickAndDelay()
{
    Ask(true);
}

void CPeriodicTimer::Ask(bool delay)
{
    std::lock_guard lock(threadLock_);
    if (!state_)
        return;
    std::lock_guard stateLock(state_->mutex);
    state_->kick = true;
    // A plain Kick must not cancel a delay still waiting to be seen.
    state_->delay = state_->delay || delay;
    state_->wake.notify_all();
}

void CPeriodicTimer::Body(std::shared_ptr<State> state, std::uint32_t periodMs,
                          std::function<void()> tick)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(periodMs);
    auto deadline = Clock::now() + period;
    for (;;) {
        bool kicked;
        bool delayed;
        {
            std::unique_lock lock(state->mutex);
            // An absolute deadline; the wait ends early for Stop and Kick.
            state->wake.wait_until(lock, deadline, [&] { return state->stop || state->kick; });
            if (state->stop)
                return;
            // With a deadline of 200, a kick seen at 150 is an extra tick and 200 stands; one seen
            // at 205 counts as the tick due at 200.
            kicked = std::exchange(state->kick, false) && Clock::now() < deadline;
            delayed = std::exchange(state->delay, false);
        }
        tick();
        if (delayed) {
            deadline = Clock::now() + period;
            continue;
        }
        if (kicked)
            continue;
        deadline += period;
        const auto now = Clock::now();
        // Period 10, deadline 100, tick done at 135: 110 has passed, so the next is 145.
        if (deadline <= now)
            deadline = now + period;
    }
}

}  // namespace velmar
