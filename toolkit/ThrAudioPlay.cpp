/*
 * Ties the worker thread's loop to the message filter: InitInstance creates the filter that the
 * pump and the pending check dereference, so it has to run first.
 */
#include "toolkit/ThrAudioPlay.h"

#include "platform/Clock.h"

namespace velmar {

CThrAudioPlay::CThrAudioPlay(std::shared_ptr<CPlaylistCtrl> playlist)
    : playlist_(std::move(playlist))
{
}

bool CThrAudioPlay::InitInstance()
{
    filter_ = std::make_shared<CThrAudioPlayMessageFilter>();
    return true;
}

bool CThrAudioPlay::PumpMessage()
{
    return filter_->PumpMessage([this](Msg& msg) { DispatchThreadMessage(msg); });
}

bool CThrAudioPlay::HasPendingMessage()
{
    // Messages the filter has taken over but not dispatched count too.
    return filter_->HasPending() || CWorkerThread::HasPendingMessage();
}

bool CThrAudioPlay::OnIdle(long)
{
    SleepMs(kIdleSleepMs);
    SleepMs(kIdleSleepMs);
    return false;
}

}  // namespace velmar
