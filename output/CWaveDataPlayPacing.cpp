// The renderer's side of a driver paced by the data: the answer to its
// question before each buffer switch, and the calls of its waiter when data
// arrive or the player has decided what follows a track.
#include <algorithm>

#include "output/AsioSampleSize.h"
#include "output/CWaveDataPlay.h"
#include "platform/CSingleLock.h"
#include "platform/Clock.h"

namespace velmar {
namespace {

// A driver paced by the data waits this long at most for the player to say
// what follows a track; only a player that lost a track end takes so long.
constexpr std::uint32_t kPlayerDecisionMs = 5000;

}  // namespace

void CWaveDataPlay::NextTrackDecided()
{
    // Never ahead of the questions: a start in between has settled older ones.
    std::uint64_t given = decisionsGiven_.load();
    while (given < decisionsAsked_.load() &&
           !decisionsGiven_.compare_exchange_weak(given, given + 1)) {
    }
    NotifyDataArrived();
}

AsioLong CWaveDataPlay::OnNextHalfReady(AsioLong value, const VelmarDataWaiter* waiter)
{
    if (waiter == nullptr)
        return 1;
    {
        std::lock_guard guard(waiterLock_);
        if (value != kVelmarAskHalf) {
            if (waiter_.context == waiter->context) {
                waiter_ = {};
                dataPaced_.store(false);
            }
            return 1;
        }
        waiter_ = *waiter;
        dataPaced_.store(true);
    }
    // The device is alive and asking; it is the pipeline that is late.
    watchdog_.Raise();
    return NextHalfReady() ? 1 : 0;
}

// Mirrors what the buffer switch will take: a whole half from the current
// slot, or its end and, where it joins, the rest from the other slot.
bool CWaveDataPlay::NextHalfReady()
{
    CSingleLock<CCriticalSection> guard(lock_);
    if (!session_.IsOpenLocked())
        return true;
    const int cur = currentSlot_.load();
    if (slots_[cur].countdown != 0)
        return true;  // the silence after the end of the stream, while its end is reported
    const int other = cur ^ 1;
    const bool joinable = CanJoin(other);
    // The next track is not prepared yet, but the player may still be busy
    // with the start or the end of the last one; a track end still to be
    // posted (a countdown) cannot be waited for.
    const Slot& next = slots_[other];
    const bool undecided =
        !std::any_of(next.active.begin(), next.active.end(), [](bool a) { return a; }) &&
        next.countdown == 0 && decisionsGiven_.load() < decisionsAsked_.load();
    CAsioOutputDevice& device = session_.Device();
    const auto frames = static_cast<std::size_t>(device.BufferFrames());
    std::lock_guard queueGuard(queues_.Lock());
    for (int c = 0; c < device.OutputChannels(); ++c) {
        const ASIOSampleType type = device.ChannelInfo(c).type;
        if (!CarriesData(type))
            continue;
        const std::size_t need = AsioBufferHalfBytes(type, frames);
        bool ended = false;
        std::size_t have = queues_.QueuedBytesLocked(cur, c, need, ended);
        if (have >= need)
            continue;
        if (!ended)
            return false;
        if (!joinable && undecided) {
            const std::uint32_t now = timeGetTime();
            if (decisionWaitSince_ == 0)
                decisionWaitSince_ = now == 0 ? 1 : now;
            if (TicksSince(decisionWaitSince_, now) < kPlayerDecisionMs)
                return false;
        }
        if (!joinable)
            continue;  // the stream ends here, or the player starts anew for the next format
        bool otherEnded = false;
        have += queues_.QueuedBytesLocked(other, c, need - have, otherEnded);
        if (have < need && !otherEnded)
            return false;
    }
    decisionWaitSince_ = 0;
    return true;
}

void CWaveDataPlay::NotifyDataArrived()
{
    std::lock_guard guard(waiterLock_);
    if (waiter_.wake != nullptr)
        waiter_.wake(waiter_.context);
}

}  // namespace velmar
