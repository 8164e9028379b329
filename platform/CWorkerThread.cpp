#include "platform/CWorkerThread.h"

#include <pthread.h>

#include "platform/ThreadMessages.h"

namespace velmar {

CWorkerThread::~CWorkerThread()
{
    if (!thread_.joinable())
        return;
    if (std::this_thread::get_id() == thread_.get_id()) {
        // The running thread let go of the last reference at its end.
        thread_.detach();
        return;
    }
    // Only reached without shared ownership: a thread never resumed ends
    // without running; a running one is waited for rather than left dangling.
    abandon_.store(true);
    resumed_.Set();
    thread_.join();
}

bool CWorkerThread::CreateThread(std::string name)
{
    if (thread_.joinable())
        return false;
    keepAlive_ = weak_from_this().lock();
    try {
        thread_ = std::thread([this, name] {
            if (!name.empty())
                ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
            Body();
        });
    } catch (const std::system_error&) {
        keepAlive_.reset();
        return false;
    }
    created_.Wait();
    return true;
}

bool CWorkerThread::ResumeThread()
{
    if (!thread_.joinable() && !ended_.IsSet())
        return false;
    resumed_.Set();
    return true;
}

bool CWorkerThread::WaitForEnd(std::uint32_t timeoutMs)
{
    if (!ended_.Wait(timeoutMs))
        return false;
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id())
        thread_.join();
    return true;
}

void CWorkerThread::Body()
{
    EnsureMessageQueue();
    threadId_.store(GetCurrentThreadId());
    created_.Set();
    resumed_.Wait();
    if (!abandon_.load()) {
        if (InitInstance())
            exitCode_.store(Run());
        else
            exitCode_.store(ExitInstance());
    }
    ReleaseMessageQueue();
    // Taken out before signalling, so that a waiter who then drops its
    // reference cannot race with the release of ours.
    std::shared_ptr<CWorkerThread> self = std::move(keepAlive_);
    ended_.Set();
    self.reset();  // may destroy this object
}

int CWorkerThread::Run()
{
    bool idle = true;
    long idleCount = 0;
    for (;;) {
        while (idle && !HasPendingMessage()) {
            if (!OnIdle(idleCount++))
                idle = false;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            idle = true;
            idleCount = 0;
        } while (HasPendingMessage());
    }
}

bool CWorkerThread::PumpMessage()
{
    Msg msg;
    if (!GetMessage(msg)) {
        SetExitCode(static_cast<int>(msg.wParam));
        return false;
    }
    DispatchThreadMessage(msg);
    return true;
}

bool CWorkerThread::OnIdle(long)
{
    return false;
}

bool CWorkerThread::HasPendingMessage()
{
    Msg msg;
    return PeekMessage(msg, 0, 0, false);
}

bool CWorkerThread::PreTranslateMessage(Msg&)
{
    return false;
}

void CWorkerThread::OnUnmappedMessage(const Msg&) {}

void CWorkerThread::MapMessage(std::uint32_t message, Handler handler)
{
    map_[message] = std::move(handler);
}

void CWorkerThread::DispatchThreadMessage(Msg& msg)
{
    if (PreTranslateMessage(msg))
        return;
    auto it = map_.find(msg.message);
    if (it != map_.end())
        it->second(msg.wParam, msg.lParam);
    else
        OnUnmappedMessage(msg);
}

}  // namespace velmar
