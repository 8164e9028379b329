#pragma once

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <functional>
#include <string>

namespace velmar::sinkgate {

// How long any one exchange with the server may take; a server that is
// stopped or wedged must never hang the player.
inline constexpr int kConnectTimeoutMs = 3000;
inline constexpr int kOperationTimeoutMs = 2000;

// A threaded main loop with one context on it. Every wait on the server is
// bounded by a time-out. Methods marked "locked" need the loop's lock held
// (CPulseConnection::Lock), the others take it themselves.
class CPulseConnection {
public:
    CPulseConnection() = default;
    ~CPulseConnection();
    CPulseConnection(const CPulseConnection&) = delete;
    CPulseConnection& operator=(const CPulseConnection&) = delete;

    // Connects to the default server (PULSE_SERVER and the client
    // configuration decide which) without ever starting one. A server that
    // once let a connection or a look-up run into its time-out is not asked
    // again by this process: it fails at once, so a socket that accepts but
    // never answers costs one time-out per run, not one per look-up.
    bool Connect(const char* clientName, int timeoutMs = kConnectTimeoutMs);

    // True while the context is ready. Locked.
    bool Ready() const;
    pa_context* Context() const { return context_; }
    pa_threaded_mainloop* Loop() const { return loop_; }

    // Waits until done() holds, the context fails or the time runs out; true
    // when done() held. Locked.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs);
    // Waits for an operation to finish and releases it; a late one is
    // cancelled so that its callback never runs. True when it finished in
    // time. Running out of the standard time-out marks the server as not
    // answering (see Connect). Locked.
    bool Complete(pa_operation* op, int timeoutMs = kOperationTimeoutMs);

    // True on the loop's own thread (inside a callback).
    bool InLoopThread() const;

    class Lock {
    public:
        explicit Lock(const CPulseConnection& c) : loop_(c.loop_)
        {
            pa_threaded_mainloop_lock(loop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // Wakes every waiter; for callbacks that finish something waited for.
    void Signal() const { pa_threaded_mainloop_signal(loop_, 0); }

private:
    static void OnContextState(pa_context* c, void* self);
    void MarkUnanswered();

    // The server this connection was made to, as PULSE_SERVER names it.
    std::string server_;
    bool timedOut_ = false;  // the last WaitFor ran out of time

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool started_ = false;
};

}  // namespace velmar::sinkgate
