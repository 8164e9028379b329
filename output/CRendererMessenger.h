#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace velmar {

// Carries what the driver's real-time thread has to tell others to a thread
// of its own, so that the buffer switch takes no lock and allocates nothing:
// the track ends for the player (in the order they happened, each with the
// generation it belongs to) and the wakes of the feeder and the timer. The
// real-time side only writes atomics and wakes the thread through a futex.
// One producer at a time (the buffer switch runs under the renderer lock).
class CRendererMessenger {
public:
    struct TrackEnd {
        bool stopped = false;
        bool natural = false;
        std::uint32_t generation = 0;
    };
    struct Deliveries {
        std::function<void(const TrackEnd&)> trackEnd;
        std::function<void()> wakeFeeder;
        std::function<void()> kickTimer;
    };
    // More ends than a buffer switch can make before the thread runs.
    static constexpr std::uint32_t kCapacity = 64;

    explicit CRendererMessenger(Deliveries deliveries);
    ~CRendererMessenger();
    CRendererMessenger(const CRendererMessenger&) = delete;
    CRendererMessenger& operator=(const CRendererMessenger&) = delete;

    // Real-time side. False when the ring is full (the end is lost: never
    // with one player that takes its ends).
    bool PostTrackEnd(const TrackEnd& end);
    void WakeFeeder() { Ask(kFeeder); }
    void KickTimer() { Ask(kTimer); }

    // Any other thread: delivers everything asked for so far before it
    // returns (the buffer switch is not running).
    void Flush();

private:
    static constexpr std::uint32_t kFeeder = 1;
    static constexpr std::uint32_t kTimer = 2;

    void Ask(std::uint32_t what);
    void Signal();
    void Body();
    // Under deliverLock_.
    void DeliverLocked();

    const Deliveries deliveries_;
    std::array<TrackEnd, kCapacity> ends_{};
    std::atomic<std::uint32_t> written_{0};   // ends written, by the real-time side
    std::uint32_t read_ = 0;                  // under deliverLock_
    std::atomic<std::uint32_t> readSeen_{0};  // read_, for the real-time side
    std::atomic<std::uint32_t> asked_{0};     // kFeeder | kTimer
    std::atomic<std::uint32_t> signals_{0};   // the futex word
    std::atomic<bool> stop_{false};
    std::mutex deliverLock_;
    std::thread thread_;
};

}  // namespace velmar
