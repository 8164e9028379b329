/*
 * Carries bytes from a producer thread to a consumer thread through a circular buffer addressed by
 * two counters that only grow; their difference is the fill level. TryPut and Put copy bytes in
 * and then advance head_, while the WaitReadable calls hand out a view into the buffer itself and
 * Consume advances tail_. A view must therefore be used before its bytes are consumed, because the
 * producer may then overwrite them. Close lets the consumer drain the rest, Abandon makes it stop
 * at once.
 */
#include "output/drivers/capture/CCaptureRing.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace velmar {
namespace {
// A backstop only: every sleeper is woken explicitly.
constexpr auto kSleepSlice = std::chrono::milliseconds(100);
}  // namespace

CCaptureRing::CCaptureRing(std::size_t capacity) : buffer_(capacity), capacity_(capacity)
{
    // With capacity 0, TryPut refuses before it reaches the modulo by capacity_.
    if (!buffer_.Valid())
        capacity_ = 0;
}

std::size_t CCaptureRing::Used() const
{
    return static_cast<std::size_t>(head_.load(std::memory_order_seq_cst) -
                                    tail_.load(std::memory_order_seq_cst));
}

bool CCaptureRing::TryPut(std::span<const std::uint8_t> bytes)
{
    if (capacity_ == 0 || bytes.size() > capacity_ - Used())
        return false;
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    // The copy may wrap: with capacity 100, head 250 and 80 bytes, 50 go to offset 50 and 30 to
    // offset 0.
    const std::size_t at = static_cast<std::size_t>(head % capacity_);
    const std::size_t first = std::min(bytes.size(), capacity_ - at);
    std::memcpy(buffer_.Data() + at, bytes.data(), first);
    std::memcpy(buffer_.Data(), bytes.data() + first, bytes.size() - first);
    head_.store(head + bytes.size(), std::memory_order_seq_cst);
    WakeConsumer();
    return true;
}

bool CCaptureRing::Put(std::span<const std::uint8_t> bytes)
{
    // A block larger than the whole ring would otherwise wait for room that can never come.
    if (bytes.size() > capacity_)
        return false;
    while (!TryPut(bytes)) {
        if (Abandoned())
            return false;
        std::unique_lock lock(sleepMutex_);
        producerSleeping_.store(true, std::memory_order_seq_cst);
        // Room made after the failed TryPut but before the flag was raised sent no wake-up, hence
        // this second look.
        if (bytes.size() > capacity_ - Used() && !Abandoned())
            roomMade_.wait_for(lock, kSleepSlice);
        producerSleeping_.store(false, std::memory_order_relaxed);
    }
    return true;
}

void CCaptureRing::Close()
{
    closed_.store(true, std::memory_order_seq_cst);
    std::lock_guard lock(sleepMutex_);
    dataArrived_.notify_all();
}

std::span<const std::uint8_t> CCaptureRing::WaitReadable()
{
    for (;;) {
        const std::span<const std::uint8_t> ready = WaitReadableFor(kSleepSlice);
        if (!ready.empty() || Finished())
            return ready;
    }
}

bool CCaptureRing::Finished() const
{
    return Abandoned() || (closed_.load(std::memory_order_seq_cst) && Used() == 0);
}

std::span<const std::uint8_t> CCaptureRing::WaitReadableFor(std::chrono::milliseconds most)
{
    const auto deadline = std::chrono::steady_clock::now() + most;
    for (;;) {
        if (Abandoned())
            return {};
        const std::size_t used = Used();
        if (used > 0) {
            const std::size_t at =
                static_cast<std::size_t>(tail_.load(std::memory_order_relaxed) % capacity_);
            return {buffer_.Data() + at, std::min(used, capacity_ - at)};
        }
        // Used is read again because bytes may have been put between the first look and Close.
        if (closed_.load(std::memory_order_acquire) && Used() == 0)
            return {};
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return {};
        std::unique_lock lock(sleepMutex_);
        consumerSleeping_.store(true, std::memory_order_seq_cst);
        if (Used() == 0 && !closed_.load(std::memory_order_seq_cst))
            dataArrived_.wait_until(lock, std::min(deadline, now + kSleepSlice));
        consumerSleeping_.store(false, std::memory_order_relaxed);
    }
}

void CCaptureRing::Consume(std::size_t bytes)
{
    // Clamping keeps tail_ from passing head_, which would wrap the unsigned difference in Used to
    // a huge value.
    tail_.fetch_add(std::min(bytes, Used()), std::memory_order_seq_cst);
    WakeProducer();
}

void CCaptureRing::Abandon()
{
    abandoned_.store(true, std::memory_order_seq_cst);
    std::lock_guard lock(sleepMutex_);
    roomMade_.notify_all();
    dataArrived_.notify_all();
}

// The sleeper publishes its flag before it looks at the counters again and the
// waker publishes the counter before it looks at the flag, so one of the two
// always sees the other; the lock makes the notification land inside the wait.
void CCaptureRing::WakeConsumer()
{
    if (consumerSleeping_.load(std::memory_order_seq_cst)) {
        std::lock_guard lock(sleepMutex_);
        dataArrived_.notify_one();
    }
}

void CCaptureRing::WakeProducer()
{
    if (producerSleeping_.load(std::memory_order_seq_cst)) {
        std::lock_guard lock(sleepMutex_);
        roomMade_.notify_one();
    }
}

}  // namespace velmar
