#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/CPeriodicTimer.h"

namespace velmar {

class ITkCallback;

// The renderer's timer: a watchdog that gives the device up when its buffer
// switches stop for a second or two, and the elapsed-time reports. The
// watchdog counts ticks of 50 ms; the buffer switch raises it and has the
// timer woken when the played time reaches a new second, so a report is not a
// wake late. Those wakes put the timer's own off, so while a device plays the
// thread wakes once a second; its own wakes come when the switches stop.
// Start and Stop on the player's thread; OnSwitch
// and OnPlayed on the driver's real-time thread (atomics only); the reports on
// the timer thread or the caller's.
class CRendererWatchdog {
public:
    static constexpr std::uint32_t kTimerPeriodMs = 50;  // one watchdog tick
    // A wake costs more than the watchdog needs to be exact; longer than the
    // second between the switch's kicks, which it only stands in for.
    static constexpr std::uint32_t kTimerWakeMs = 1500;
    static constexpr std::int32_t kWatchdogStart = 40;
    static constexpr std::int32_t kWatchdogSwitch = 20;

    // samplesPlayed and rate: the renderer's counters, read on the timer
    // thread. lost: called on the timer thread when the watchdog runs out.
    // callback may be null (no reports); secondsBefore may be empty (0).
    CRendererWatchdog(const std::atomic<std::uint64_t>& samplesPlayed,
                      const std::atomic<double>& rate, ITkCallback* callback,
                      std::function<std::uint32_t()> secondsBefore, std::function<void()> lost);
    ~CRendererWatchdog() { Stop(); }

    void Start();
    // Also leaves the watchdog at 0 (paused or stopped: nothing is watched).
    void Stop();
    void OnSwitch();
    // After a switch, with the new count of samples played (the buffer switch
    // under the renderer lock only); true when the played time reached a new
    // second: the caller then has the timer kicked, off the real-time thread.
    bool OnPlayed(std::uint64_t samples);
    // Wakes the timer for a report now (not on the real-time thread).
    void Kick() { timer_.KickAndDelay(); }
    // Keeps a driver that asks for data alive.
    void Raise();
    // Whether the loss was reported since the last Start; marks it reported.
    bool TakeLoss() { return lossTaken_.exchange(true); }

    void SetTrackSeconds(std::uint32_t seconds) { trackSeconds_.store(seconds); }
    // The time report for that many seconds into the track.
    void ReportTime(std::uint32_t seconds);

private:
    void OnTimer();

    const std::atomic<std::uint64_t>& samplesPlayed_;
    const std::atomic<double>& rate_;
    ITkCallback* const callback_;
    const std::function<std::uint32_t()> secondsBefore_;
    const std::function<void()> lost_;

    std::atomic<std::int32_t> watchdog_{0};
    std::atomic<bool> lossTaken_{false};
    std::atomic<std::uint32_t> lastTick_{0};
    std::atomic<std::uint32_t> lastSwitch_{0};
    std::atomic<std::uint32_t> lastHms_{0xFFFFFFFFu};
    std::uint64_t switchSecond_ = ~0ull;  // buffer switch only: the second it last reached
    std::atomic<std::uint32_t> trackSeconds_{0};
    CPeriodicTimer timer_;
};

}  // namespace velmar
