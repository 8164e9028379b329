/*
 * Runs a PulseAudio context on its own loop thread and turns its asynchronous answers into waits
 * with a time limit. Connect builds loop and context, starts the thread and waits for the ready
 * state; Complete does the same for one operation. Both rest on WaitFor, which sleeps on the
 * loop's condition until a callback signals it. A server that runs into a time-out is put in a
 * process-wide set that Connect consults first.
 */
#include "sinkgate/CPulseConnection.h"

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace velmar::sinkgate {
namespace {

struct Alarm {
    pa_threaded_mainloop* loop;
    bool rang = false;
};

void OnAlarm(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
{
    auto* alarm = static_cast<Alarm*>(data);
    alarm->rang = true;
    pa_threaded_mainloop_signal(alarm->loop, 0);
}

bool ContextFinished(pa_context_state_t s)
{
    return s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

// Servers (by address) that let a wait run out; shared by every connection.
std::mutex g_unansweredLock;
std::set<std::string> g_unanswered;

std::string ServerAddress()
{
    const char* server = std::getenv("PULSE_SERVER");
    return server != nullptr ? server : "";
}

bool KnownUnanswered(const std::string& server)
{
    std::lock_guard lock(g_unansweredLock);
    return g_unanswered.count(server) != 0;
}

}  // namespace

CPulseConnection::~CPulseConnection()
{
    if (loop_ == nullptr)
        return;
    // The context goes before the loop it runs on, and its callback is removed first so that
    // disconnecting cannot call into an object being destroyed. Without a started thread there is
    // nobody to lock out.
    if (context_ != nullptr) {
        if (started_)
            pa_threaded_mainloop_lock(loop_);
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
        if (started_)
            pa_threaded_mainloop_unlock(loop_);
    }
    // Called with the loop's lock released: stopping joins the thread, which needs that lock to
    // finish.
    if (started_)
        pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

bool CPulseConnection::Connect(const char* clientName, int timeoutMs)
{
    server_ = ServerAddress();
    if (KnownUnanswered(server_))
        return false;
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr)
        return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName);
    if (context_ == nullptr)
        return false;
    pa_context_set_state_callback(context_, &CPulseConnection::OnContextState, this);
    if (pa_threaded_mainloop_start(loop_) < 0)
        return false;
    started_ = true;
    // From here on the loop thread runs, so the context may only be touched under the lock.
    // WaitFor gives the lock up while it sleeps.
    Lock lock(*this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    const bool ready =
        WaitFor([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }, timeoutMs);
    if (!ready && timedOut_)
        MarkUnanswered();
    return ready;
}

void CPulseConnection::MarkUnanswered()
{
    std::lock_guard lock(g_unansweredLock);
    g_unanswered.insert(server_);
}

bool CPulseConnection::Ready() const
{
    return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool CPulseConnection::WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    if (context_ == nullptr)
        return false;
    // The alarm lives on this stack frame, so the timer is freed before returning.
    Alarm alarm{loop_};
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC, &OnAlarm,
        &alarm);
    if (timer == nullptr)
        return false;
    bool ok = false;
    timedOut_ = false;
    for (;;) {
        // Tested before the alarm, so an answer that arrives together with the time-out still
        // counts.
        if (done()) {
            ok = true;
            break;
        }
        if (alarm.rang || ContextFinished(pa_context_get_state(context_))) {
            timedOut_ = alarm.rang && !ContextFinished(pa_context_get_state(context_));
            break;
        }
        // A wake-up proves nothing by itself, as any Signal ends this wait; the loop tests
        // everything again.
        pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return ok;
}

bool CPulseConnection::Complete(pa_operation* op, int timeoutMs)
{
    if (op == nullptr)
        return false;
    const bool finished =
        WaitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeoutMs);
    // No longer running can also mean cancelled, which is not success.
    const bool done = finished && pa_operation_get_state(op) == PA_OPERATION_DONE;
    // Compared by value: a caller with another budget, such as a 1200 ms drain, may run late
    // without the server being written off.
    if (!finished && timedOut_ && timeoutMs == kOperationTimeoutMs)
        MarkUnanswered();
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

bool CPulseConnection::InLoopThread() const
{
    return loop_ != nullptr && started_ && pa_threaded_mainloop_in_thread(loop_) != 0;
}

void CPulseConnection::OnContextState(pa_context*, void* self)
{
    static_cast<CPulseConnection*>(self)->Signal();
}

}  // namespace velmar::sinkgate
