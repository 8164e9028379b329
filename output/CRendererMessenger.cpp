/*
 * Hands track ends and wake requests from a real-time caller to callbacks run on another thread. A
 * post fills a ring slot or sets a bit, then bumps the counter Body sleeps on; Body, or a caller
 * of Flush, empties both under deliverLock_. Ends go out before wakes, and a wake asked for twice
 * before a delivery is made once.
 */
#include "output/CRendererMessenger.h"

#include <utility>

namespace velmar {

CRendererMessenger::CRendererMessenger(Deliveries deliveries)
    : deliveries_(std::move(deliveries)), thread_(&CRendererMessenger::Body, this)
{
}

CRendererMessenger::~CRendererMessenger()
{
    stop_.store(true);
    Signal();
    thread_.join();
}

bool CRendererMessenger::PostTrackEnd(const TrackEnd& end)
{
    // The counts may wrap: written 2 and read 0xFFFFFFFE still differ by 4.
    const std::uint32_t w = written_.load(std::memory_order_relaxed);
    // read_ is the consumer's; an end it has not taken yet keeps its place.
    if (w - readSeen_.load(std::memory_order_acquire) >= kCapacity)
        return false;
    ends_[w % kCapacity] = end;
    written_.store(w + 1, std::memory_order_release);
    Signal();
    return true;
}

void CRendererMessenger::Ask(std::uint32_t what)
{
    asked_.fetch_or(what, std::memory_order_release);
    Signal();
}

void CRendererMessenger::Signal()
{
    signals_.fetch_add(1, std::memory_order_release);
    signals_.notify_one();
}

void CRendererMessenger::Flush()
{
    std::lock_guard lock(deliverLock_);
    DeliverLocked();
}

void CRendererMessenger::DeliverLocked()
{
    const std::uint32_t written = written_.load(std::memory_order_acquire);
    while (read_ != written) {
        const TrackEnd end = ends_[read_ % kCapacity];
        ++read_;
        // Published only after the copy, since the producer may then overwrite the slot.
        readSeen_.store(read_, std::memory_order_release);
        if (deliveries_.trackEnd)
            deliveries_.trackEnd(end);
    }
    const std::uint32_t asked = asked_.exchange(0, std::memory_order_acquire);
    if ((asked & kFeeder) != 0 && deliveries_.wakeFeeder)
        deliveries_.wakeFeeder();
    if ((asked & kTimer) != 0 && deliveries_.kickTimer)
        deliveries_.kickTimer();
}

void CRendererMessenger::Body()
{
    for (;;) {
        // Read before delivering: a signal that comes meanwhile changes the count, so the wait
        // below returns at once.
        const std::uint32_t seen = signals_.load(std::memory_order_acquire);
        {
            std::lock_guard lock(deliverLock_);
            DeliverLocked();
        }
        if (stop_.load())
            return;
        signals_.wait(seen, std::memory_order_acquire);
    }
}

}  // namespace velmar
