#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/CEvent.h"
#include "platform/Messages.h"

namespace velmar {

// A thread with a message queue, run by the framework loop: messages are
// taken by the pump step and dispatched through a message map; when the
// queue is empty, idle steps run until one answers that it needs no more.
// The thread is created suspended and never deletes itself. When it is owned
// by a shared pointer, the running thread keeps itself alive until it ends.
class CWorkerThread : public std::enable_shared_from_this<CWorkerThread> {
public:
    using Handler = std::function<void(WPARAM, LPARAM)>;

    CWorkerThread() = default;
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the thread held before InitInstance until ResumeThread. Its
    // queue exists when this returns, so messages may be posted at once.
    bool CreateThread(std::string name = {});
    bool ResumeThread();
    // 0 before CreateThread.
    ThreadId GetThreadId() const { return threadId_.load(); }
    // True when the thread has ended within the time.
    bool WaitForEnd(std::uint32_t timeoutMs);
    bool HasEnded() { return ended_.IsSet(); }
    int ExitCode() const { return exitCode_.load(); }

    // Pre-translates, then dispatches through the message map.
    void DispatchThreadMessage(Msg& msg);

protected:
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return exitCode_.load(); }
    // The framework loop: idle steps while nothing is pending, then pump
    // steps while anything is. Ends when a pump step answers false.
    virtual int Run();
    // Takes and dispatches one message; false on WM_QUIT.
    virtual bool PumpMessage();
    // One idle step; answers whether more idle steps are wanted.
    virtual bool OnIdle(long count);
    // Whether a message waits (the loop's test before idle processing).
    virtual bool HasPendingMessage();
    // Answers true when the message was handled and must not be dispatched.
    virtual bool PreTranslateMessage(Msg& msg);
    // Called for messages that the map does not hold.
    virtual void OnUnmappedMessage(const Msg& msg);

    void MapMessage(std::uint32_t message, Handler handler);
    void SetExitCode(int code) { exitCode_.store(code); }

private:
    void Body();

    std::thread thread_;
    std::atomic<ThreadId> threadId_{0};
    std::atomic<int> exitCode_{0};
    CEvent created_{true, false};
    CEvent resumed_{true, false};
    CEvent ended_{true, false};
    std::atomic<bool> abandon_{false};
    std::shared_ptr<CWorkerThread> keepAlive_;
    std::unordered_map<std::uint32_t, Handler> map_;
};

}  // namespace velmar
