#pragma once

#include <atomic>
#include <cstdint>

namespace velmar {

// Where a running device stands (samples played and the monotonic time of
// that count), written by the device's thread and read by any thread,
// the host's buffer switch included: atomics only, no lock.
class CDevicePosition {
public:
    // The run begins: sample 0 at `nanos`.
    void Begin(std::uint64_t nanos)
    {
        Publish(0, nanos);
        running_.store(true, std::memory_order_release);
    }
    void End() { running_.store(false, std::memory_order_release); }
    bool Running() const { return running_.load(std::memory_order_acquire); }

    // A sequence lock of atomics: the odd count marks a write in progress;
    // release on the values keeps the odd count ahead of them, acquire on the
    // reads keeps the second look at the count behind them. One writer.
    void Publish(std::uint64_t samples, std::uint64_t nanos)
    {
        const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
        sequence_.store(s + 1, std::memory_order_relaxed);
        samples_.store(samples, std::memory_order_release);
        nanos_.store(nanos, std::memory_order_release);
        sequence_.store(s + 2, std::memory_order_release);
    }

    // False while the device is not running (the values are then left alone).
    bool Read(std::uint64_t& samples, std::uint64_t& nanos) const
    {
        if (!Running())
            return false;
        for (;;) {
            const std::uint32_t before = sequence_.load(std::memory_order_acquire);
            samples = samples_.load(std::memory_order_acquire);
            nanos = nanos_.load(std::memory_order_acquire);
            if ((before & 1u) == 0 && sequence_.load(std::memory_order_relaxed) == before)
                return true;
        }
    }

private:
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<std::uint64_t> samples_{0};
    std::atomic<std::uint64_t> nanos_{0};
    std::atomic<bool> running_{false};
};

}  // namespace velmar
