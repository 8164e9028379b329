/*
 * Moves the thread's messages into a queue of its own, drops those made pointless by later ones
 * and dispatches at most one per pump call. It waits for a message only when that queue is empty.
 */
#include "toolkit/ThrAudioPlayMessageFilter.h"

#include "platform/Clock.h"
#include "platform/SingleLock.h"
#include "platform/ThreadMessages.h"

namespace velmar {

bool CThrAudioPlayMessageFilter::HasPending()
{
    CSingleLock guard(lock_);
    return !queue_.empty();
}

void CThrAudioPlayMessageFilter::Collapse()
{
    // Goes from newest to oldest, so reference is a later message than the one it is compared
    // with.
    const Msg* reference = nullptr;
    for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
        if (it->superseded)
            break;
        if (reference != nullptr && Supersedes(reference->message, it->msg.message))
            it->superseded = 1;
        else if (IsCollapsible(it->msg.message))
            reference = &it->msg;
    }
}

bool CThrAudioPlayMessageFilter::PumpMessage(const Dispatch& dispatch)
{
    CSingleLock guard(lock_);
    Msg msg;
    while (PeekMessage(msg, 0, 0, true)) {
        // A quit overtakes whatever is still queued; it is posted again with its exit code because
        // the peek took it out.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        queue_.push_back(Entry{msg, 0});
    }
    bool pauseAfter = false;
    if (queue_.empty()) {
        if (!GetMessage(msg))
            return false;
        queue_.push_back(Entry{msg, 0});
        // A lone collapsible message may begin a burst: the pause after it lets followers gather
        // for the next Collapse.
        pauseAfter = IsCollapsible(msg.message);
    }
    Collapse();
    while (!queue_.empty() && queue_.front().superseded)
        queue_.pop_front();
    if (!queue_.empty()) {
        Msg front = queue_.front().msg;
        queue_.pop_front();
        if (front.message != WM_KICKIDLE)
            dispatch(front);
        if (pauseAfter)
            SleepMs(burstPauseMs_);
    }
    return true;
}

}  // namespace velmar
