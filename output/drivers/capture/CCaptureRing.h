#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/PageMemory.h"

namespace velmar {

// A bounded byte ring between one producer (the callback thread) and one
// consumer (the disk writer). Putting and taking bytes takes no lock; a lock
// is taken only to sleep when there is nothing to do and to wake a sleeper.
class CCaptureRing {
public:
    explicit CCaptureRing(std::size_t capacity);
    CCaptureRing(const CCaptureRing&) = delete;
    CCaptureRing& operator=(const CCaptureRing&) = delete;

    bool Valid() const { return buffer_.Valid(); }
    std::size_t Capacity() const { return capacity_; }

    // Producer. Copies all bytes when they fit, else nothing (false).
    bool TryPut(std::span<const std::uint8_t> bytes);
    // Waits until the bytes fit and copies them; false when the consumer gave up.
    bool Put(std::span<const std::uint8_t> bytes);
    // No more bytes will come; the consumer drains what is left.
    void Close();

    // Consumer. Waits for bytes; the contiguous part of the oldest bytes, empty
    // when the ring is closed and drained (or abandoned).
    std::span<const std::uint8_t> WaitReadable();
    // The same, but empty also when nothing came within the time.
    std::span<const std::uint8_t> WaitReadableFor(std::chrono::milliseconds most);
    // Closed and drained, or abandoned: no bytes will come any more.
    bool Finished() const;
    void Consume(std::size_t bytes);
    // The consumer stops taking bytes; a waiting producer gives up.
    void Abandon();
    bool Abandoned() const { return abandoned_.load(std::memory_order_acquire); }

private:
    std::size_t Used() const;
    void WakeConsumer();
    void WakeProducer();

    CPageBuffer buffer_;
    std::size_t capacity_;
    std::atomic<std::uint64_t> head_{0};  // bytes ever put
    std::atomic<std::uint64_t> tail_{0};  // bytes ever taken
    std::atomic<bool> closed_{false};
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> consumerSleeping_{false};
    std::atomic<bool> producerSleeping_{false};
    std::mutex sleepMutex_;
    std::condition_variable dataArrived_;
    std::condition_variable roomMade_;
};

}  // namespace velmar
