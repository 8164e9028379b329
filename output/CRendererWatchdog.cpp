/*
 * Counts 50 ms ticks down on the timer thread and calls lost_ when they run out, while each buffer
 * switch raises the count again. The same timer pass turns the samples played into seconds and
 * reports them when they change. Start sets the count before it starts the timer, because a pass
 * that finds zero returns without a report.
 */
#include "output/CRendererWatchdog.h"

#include <algorithm>
#include <utility>

#include "core/TkCallback.h"
#include "platform/Clock.h"

namespace velmar {

CRendererWatchdog::CRendererWatchdog(const std::atomic<std::uint64_t>& samplesPlayed,
                                     const std::atomic<double>& rate, ITkCallback* callback,
                                     std::function<std::uint32_t()> secondsBefore,
                                     std::function<void()> lost)
    : samplesPlayed_(samplesPlayed),
      rate_(rate),
      callback_(callback),
      secondsBefore_(std::move(secondsBefore)),
      lost_(std::move(lost))
{
}

void CRendererWatchdog::Start()
{
    watchdog_.store(kWatchdogStart);
    lossTaken_.store(false);
    // No packed time has this value, so the first pass reports even at second 0.
    lastHms_.store(0xFFFFFFFFu);
    lastTick_.store(timeGetTime());
    timer_.Start(kTimerWakeMs, [this] { OnTimer(); });
}

void CRendererWatchdog::Stop()
{
    timer_.Stop();
    watchdog_.store(0);
}

void CRendererWatchdog::OnSwitch()
{
    Raise();
    lastSwitch_.store(timeGetTime());
}

void CRendererWatchdog::Raise()
{
    std::int32_t value = watchdog_.load();
    // Only lifts: the 40 set by Start stays. The bound keeps a contended exchange from holding up
    // the real-time thread.
    for (int i = 0; i < 100 && value < kWatchdogSwitch; ++i) {
        if (watchdog_.compare_exchange_weak(value, kWatchdogSwitch))
            break;
    }
}

bool CRendererWatchdog::OnPlayed(std::uint64_t samples)
{
    const double rate = rate_.load();
    if (rate <= 0)
        return false;
    const auto second = static_cast<std::uint64_t>(static_cast<double>(samples) / rate);
    // Any change counts, a seek backwards too: 88200 samples at 44100 give 2, true once until the
    // second differs.
    return std::exchange(switchSecond_, second) != second;
}

void CRendererWatchdog::OnTimer()
{
    // Only the timer thread runs this: the ticks due since the last count.
    const std::uint32_t now = timeGetTime();
    // Whole ticks only; the rest stays for the next pass: 1530 ms count as 30 ticks and leave 30
    // ms.
    std::uint32_t ticks = TicksSince(lastTick_.load(), now) / kTimerPeriodMs;
    if (ticks > 0)
        lastTick_.store(lastTick_.load() + ticks * kTimerPeriodMs);
    // The ticks before the last buffer switch were undone by its raise.
    ticks = std::min(ticks, TicksSince(lastSwitch_.load(), now) / kTimerPeriodMs);

    std::int32_t value = watchdog_.load();
    if (value <= 0)
        return;  // stopped, paused or already given up
    bool runOut = false;
    for (int i = 0; i < 100 && ticks > 0 && value > 0; ++i) {
        const std::int32_t lowered = value - static_cast<std::int32_t>(std::min<std::uint32_t>(
                                                 ticks, static_cast<std::uint32_t>(value)));
        // A failed exchange reloads value, so a raise made meanwhile is lowered from its new
        // height and not lost.
        if (watchdog_.compare_exchange_weak(value, lowered)) {
            runOut = lowered == 0;
            break;
        }
    }
    if (runOut) {
        lost_();  // the driver has not called for about a second
        return;
    }
    double rate = rate_.load();
    if (rate == 0)
        rate = 1;
    const auto seconds =
        static_cast<std::uint64_t>(static_cast<double>(samplesPlayed_.load()) / rate);
    // Hours, minutes and seconds in a byte each from the bottom: 3725 s becomes 0x010205.
    const std::uint32_t hms = static_cast<std::uint32_t>(
        ((seconds / 3600) << 16) | (((seconds / 60) % 60) << 8) | (seconds % 60));
    if (lastHms_.exchange(hms) != hms)
        ReportTime(static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, 0xFFFFFFFFu)));
}

void CRendererWatchdog::ReportTime(std::uint32_t seconds)
{
    if (callback_ == nullptr)
        return;
    // Held to the track's length: 185 s into a 180 s track with 600 s before it reports 180 and
    // 780.
    const std::uint32_t track = std::min(seconds, trackSeconds_.load());
    const std::uint32_t before = secondsBefore_ ? secondsBefore_() : 0;
    callback_->OnPlayTime(static_cast<std::int32_t>(track),
                          static_cast<std::int32_t>(before + track));
}

}  // namespace velmar
