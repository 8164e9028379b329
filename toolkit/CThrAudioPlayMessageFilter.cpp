#include "toolkit/CThrAudioPlayMessageFilter.h"

#include "platform/CSingleLock.h"
#include "platform/Clock.h"
#include "platform/ThreadMessages.h"

namespace velmar {

bool CThrAudioPlayMessageFilter::HasPending()
{
    CSingleLock guard(lock_);
    return !queue_.empty();
}

void CThrAudioPlayMessageFilter::Collapse()
{
    Entry* reference = nullptr;
    for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
        if (it->superseded)
            break;
        if (reference != nullptr && IsInternalSkip(reference->msg) && it->msg.message == kMsgStop) {
            // A skip that came in behind the user's stop is the one to drop.
            reference->superseded = 1;
            reference = &*it;
        } else if (reference != nullptr && Supersedes(reference->msg.message, it->msg.message)) {
            it->superseded = 1;
        } else if (IsCollapsible(it->msg.message)) {
            reference = &*it;
        }
    }
}

bool CThrAudioPlayMessageFilter::PumpMessage(const Dispatch& dispatch)
{
    CSingleLock guard(lock_);
    Msg msg;
    while (PeekMessage(msg, 0, 0, true)) {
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
