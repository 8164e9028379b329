/*
 * Plays one run of host buffers into an ALSA ring from a thread of its own. Start makes the stop
 * event and the thread; Body fills the ring through Prime, then sleeps until a period fits and
 * lets Period fetch a half from the host and write it. A device error goes through Recover, after
 * which the ring is filled again. Each call on the PCM handle is made under the PCM's own mutex,
 * while a stop arrives through an atomic flag and an eventfd. At the end the frames still queued
 * are either kept for the next start or forgotten, and then the ring is dropped.
 */
#include "output/drivers/alsa/CAlsaRun.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "output/IAsioDriver.h"
#include "output/drivers/alsa/AlsaWakeTime.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/ThreadPriority.h"

namespace velmar {
namespace {

// One place is taken by the stop event, so a device may bring at most 15 descriptors; Body refuses
// more.
constexpr int kMaxPollFds = 16;

// Made on first use, which the language makes safe across threads, so all runs share one lock.
std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void AppendAlsaLog(const std::string& line)
{
    const std::filesystem::path folder = DataFolder();
    // The stream below is declared after the lock and so closes, and flushes, before the mutex is
    // released; lines from two threads don't mix.
    std::lock_guard lock(LogMutex());
    if (!EnsureFolder(folder))
        return;
    std::ofstream out(folder / "alsa.log", std::ios::app);
    out << line << '\n';
}

// Walks the buckets until the running count passes q of the total and returns that bucket's upper
// edge. With counts 4, 3, 3 and q = 0.5, wanted is 5; the sum passes it at the second bucket (7),
// which gives 2 * kBucketNs. Without samples it returns 0.
std::uint64_t CAlsaStats::LatencyQuantileNs(double q) const
{
    std::uint64_t total = 0;
    for (const auto& b : latency)
        total += b.load(std::memory_order_relaxed);
    if (total == 0)
        return 0;
    const auto wanted = static_cast<std::uint64_t>(q * static_cast<double>(total));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < latency.size(); ++i) {
        seen += latency[i].load(std::memory_order_relaxed);
        if (seen > wanted)
            return (i + 1) * kBucketNs;
    }
    // Reached when q is 1, since the sum then equals wanted but does not pass it.
    return latency.size() * kBucketNs;
}

// Clears bucket by bucket without a lock, so a sample added meanwhile may survive or vanish. The
// period and underrun counts stay.
void CAlsaStats::ResetLatency()
{
    for (auto& b : latency)
        b.store(0, std::memory_order_relaxed);
}

CAlsaRun::CAlsaRun(AlsaRunSetup setup) : setup_(std::move(setup)) {}

// The thread must have been joined or detached by now: destroying a joinable std::thread ends the
// program.
CAlsaRun::~CAlsaRun()
{
    if (stopFd_ >= 0)
        ::close(stopFd_);
}

// Returns null with error set when the event or the thread cannot be made.
std::shared_ptr<CAlsaRun> CAlsaRun::Start(AlsaRunSetup setup, std::string& error)
{
    std::shared_ptr<CAlsaRun> run(new CAlsaRun(std::move(setup)));
    // Nothing here reads the event back, so once signalled it stays readable and each later poll
    // on it returns at once. Non-blocking, so that RequestStop cannot hang on a full counter.
    run->stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (run->stopFd_ < 0) {
        error = std::string("cannot make the stop event: ") + std::strerror(errno);
        return nullptr;
    }
    const AlsaRunSetup& s = run->setup_;
    // Holds one period for the case where the history has no unbroken room for it.
    run->frames_.resize(s.periodFrames * s.FrameBytes());
    // Whole periods, so that each period is written in place.
    const std::size_t period = std::max<std::size_t>(1, s.periodFrames);
    // Rounds the ring up to whole periods: 1000 frames with a period of 300 give 4 periods, 1200
    // frames.
    run->history_.resize((std::max<std::size_t>(s.bufferFrames, period) + period - 1) / period *
                         period * s.FrameBytes());
    run->halves_.assign(s.deviceChannels, nullptr);
    // Comes before the thread exists, so that the End in Body cannot overtake it.
    run->setup_.position->Begin(MonotonicNanos());
    try {
        // The lambda's own reference keeps the run alive until Body returns, also after a Detach.
        run->thread_ = std::thread([self = run] { self->Body(); });
    } catch (const std::system_error& e) {
        run->setup_.position->End();
        error = std::string("cannot start the driver thread: ") + e.what();
        return nullptr;
    }
    return run;
}

void CAlsaRun::RequestStop()
{
    // The flag is set before the event, so a thread woken by the event finds it set.
    stop_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    // The eventfd wakes the poll at once; a full counter means it is set already.
    (void)!::write(stopFd_, &one, sizeof one);
}

// Called on the driver thread itself, as from within a host callback, it returns without waiting,
// since a thread cannot join itself.
void CAlsaRun::Join()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void CAlsaRun::Detach()
{
    if (thread_.joinable())
        thread_.detach();
}

std::string CAlsaRun::Error() const
{
    std::lock_guard lock(errorMutex_);
    return error_;
}

// The first error is the one kept; later ones reach just the log. With lost set, Body no longer
// touches the device when it ends.
void CAlsaRun::Fail(const std::string& text, bool lost)
{
    {
        std::lock_guard lock(errorMutex_);
        if (error_.empty())
            error_ = text;
    }
    if (lost)
        lost_.store(true, std::memory_order_release);
    AppendAlsaLog("error " + text);
}

// What has been heard is what was written less what the device still holds. With base_ 0, 48000
// frames written, a delay of 12000 and one sample per frame, that is 36000. If the delay can't be
// read, all that was written counts as played.
void CAlsaRun::PublishPosition()
{
    snd_pcm_sframes_t delay = 0;
    {
        std::lock_guard lock(setup_.pcm->mutex);
        if (snd_pcm_delay(setup_.pcm->pcm, &delay) < 0)
            delay = 0;
    }
    const auto queued = static_cast<std::uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0));
    const std::uint64_t played = written_ > queued ? written_ - queued : 0;
    played_ = base_ + played * setup_.samplesPerFrame;
    setup_.position->Publish(played_, MonotonicNanos());
}

// Lets the host fill the current half, interleaves it and writes it out whole. Restarted tells the
// caller that the ring was emptied on the way and holds no more than this half. A wakeNs of 0
// means no wake-up to measure from.
CAlsaRun::Step CAlsaRun::Period(std::uint64_t wakeNs)
{
    CAlsaBuffers& buffers = *setup_.buffers;
    const std::uint64_t samples = base_ + written_ * setup_.samplesPerFrame;
    ASIOCallbacks* callbacks = setup_.callbacks;
    AsioDriverBase::SwitchBuffer(callbacks, setup_.useTimeInfo, half_, samples, MonotonicNanos(),
                                 setup_.rate);
    // A stop may come during the callback; the half just filled is then not written.
    if (StopRequested())
        return Step::End;

    std::fill(halves_.begin(), halves_.end(), nullptr);
    for (std::size_t i = 0; i < buffers.channels.size(); ++i) {
        // Output number to device channel: with slots {0, 1, 4, 5, 2, 3}, output 2 goes to channel
        // 4. An output beyond the slot list keeps its own number, and one beyond the device's
        // channels is left out.
        auto c = static_cast<std::size_t>(buffers.channels[i]);
        if (c < setup_.slots.size())
            c = setup_.slots[c];
        if (c < halves_.size())
            halves_[c] = buffers.Half(i, half_);
    }
    // The pointers are already taken, so the index can move on to the half the host fills next.
    half_ ^= 1;
    const std::size_t frameBytes = setup_.FrameBytes();
    const std::size_t periodBytes = setup_.periodFrames * frameBytes;
    // The frames go straight into the history where a whole period fits
    // there (always, but after a carried pause's odd length at the wrap).
    const bool inHistory = history_.size() - historyAt_ >= periodBytes;
    const std::span<std::uint8_t> out =
        inHistory ? std::span(history_.data() + historyAt_, periodBytes) : std::span(frames_);
    if (IsDsdLayout(setup_.layout)) {
        WriteDsdFrames(halves_, setup_.periodFrames, setup_.deviceChannels, setup_.layout, out);
    } else if (!WritePcmFrames(halves_, setup_.periodFrames, setup_.deviceChannels, setup_.layout,
                               out)) {
        // Never cut samples short in silence.
        Fail("the data have more bits than the device takes", false);
        return Step::End;
    }

    bool restarted = false;
    std::size_t done = 0;
    // What went to the device is what a pause keeps, also when the run ends
    // inside the period.
    const auto keepSent = [&] {
        if (inHistory)
            Advance(done * frameBytes);
        else
            Remember(out.first(done * frameBytes));
    };
    while (done < setup_.periodFrames) {
        snd_pcm_sframes_t n;
        {
            std::lock_guard lock(setup_.pcm->mutex);
            n = snd_pcm_writei(setup_.pcm->pcm, out.data() + done * frameBytes,
                               setup_.periodFrames - done);
        }
        if (n == -EAGAIN) {
            // Room was announced; the rest goes out at the next wake-up.
            pollfd fd{stopFd_, POLLIN, 0};
            // The 1 ms wait keeps the retry from spinning on a full ring, and a stop ends it at
            // once.
            if (::poll(&fd, 1, 1) > 0) {
                keepSent();
                return Step::End;
            }
            continue;
        }
        if (n < 0) {
            if (!Recover(static_cast<int>(n))) {
                keepSent();
                return Step::End;
            }
            // The half goes into the emptied ring; the rest of it is filled anew.
            restarted = true;
            // done is kept, so frames already handed over are not sent twice: with 2000 of 6000
            // written before the error, the other 4000 follow.
            continue;
        }
        // The device may take fewer frames than offered; the loop offers the remainder.
        done += static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    keepSent();
    setup_.stats->periods.fetch_add(1, std::memory_order_relaxed);
    if (wakeNs != 0)
        setup_.stats->AddLatency(MonotonicNanos() - wakeNs);
    PublishPosition();
    return restarted ? Step::Restarted : Step::Written;
}

// Brings the PCM back after an error, or records the failure and returns false, which ends the
// run. On success the caller has to fill the ring again.
bool CAlsaRun::Recover(int error)
{
    if (error == -ENODEV || error == -ENOTTY || error == -EBADFD) {
        Fail(std::string("the device is gone: ") + snd_strerror(error), true);
        return false;
    }
    int result;
    {
        std::lock_guard lock(setup_.pcm->mutex);
        result = snd_pcm_recover(setup_.pcm->pcm, error, 1);
    }
    if (result < 0) {
        Fail(std::string("the device failed: ") + snd_strerror(result),
             result == -ENODEV || error == -ENODEV);
        return false;
    }
    if (error == -EPIPE) {
        setup_.stats->underruns.fetch_add(1, std::memory_order_relaxed);
        AppendAlsaLog("underrun");
    }
    // After an underrun nothing is left queued, so the written frames move into base_ and the
    // count starts anew. With base_ 0, 24000 written and one sample per frame, the next half is
    // still announced at 24000.
    base_ += written_ * setup_.samplesPerFrame;
    written_ = 0;
    return true;
}

void CAlsaRun::Remember(std::span<const std::uint8_t> frames)
{
    // An empty history would leave the loop below without progress and Advance dividing by zero.
    if (history_.empty())
        return;
    while (!frames.empty()) {
        const std::size_t n = std::min(frames.size(), history_.size() - historyAt_);
        std::memcpy(history_.data() + historyAt_, frames.data(), n);
        frames = frames.subspan(n);
        Advance(n);
    }
}

// historyAt_ is where the next byte goes and wraps at the end; historyFilled_ stops at the full
// size.
void CAlsaRun::Advance(std::size_t bytes)
{
    historyAt_ = (historyAt_ + bytes) % history_.size();
    historyFilled_ = std::min(history_.size(), historyFilled_ + bytes);
}

// Copies the frames not yet played from the history into the carry. It has to run before the drop,
// which discards them and their count.
void CAlsaRun::KeepQueued()
{
    snd_pcm_sframes_t delay = 0;
    {
        std::lock_guard lock(setup_.pcm->mutex);
        // A device that can pause holds still, so its count is exact; one that
        // cannot plays on for the moment until the drop.
        if (snd_pcm_state(setup_.pcm->pcm) == SND_PCM_STATE_RUNNING)
            snd_pcm_pause(setup_.pcm->pcm, 1);
        if (snd_pcm_delay(setup_.pcm->pcm, &delay) < 0)
            delay = 0;
    }
    const std::size_t frameBytes = setup_.FrameBytes();
    // Bounded by what the device reports, what the history holds and what was written since the
    // last recovery, so frames from before an underrun are not kept.
    const std::size_t queued = std::min<std::size_t>(
        {static_cast<std::size_t>(std::max<snd_pcm_sframes_t>(delay, 0)) * frameBytes,
         historyFilled_, static_cast<std::size_t>(written_) * frameBytes});
    std::lock_guard lock(setup_.carry->mutex);
    std::vector<std::uint8_t>& out = setup_.carry->frames;
    out.resize(queued);
    // The newest `queued` bytes of the history, oldest first.
    const std::size_t from = (historyAt_ + history_.size() - queued) % history_.size();
    // The stretch may wrap: with a history of 1200 bytes, historyAt_ 300 and 600 queued, it starts
    // at 900, so 300 bytes come from the end and 300 from the start.
    const std::size_t first = std::min(queued, history_.size() - from);
    std::memcpy(out.data(), history_.data() + from, first);
    std::memcpy(out.data() + first, history_.data(), queued - first);
}

// Writes what the last pause kept and returns the number of frames the device took. The swap
// empties the carry, so its frames are played once, and frees its lock before the device is
// written to.
std::uint64_t CAlsaRun::WriteCarry()
{
    std::vector<std::uint8_t> carried;
    {
        std::lock_guard lock(setup_.carry->mutex);
        carried.swap(setup_.carry->frames);
    }
    const std::size_t frameBytes = setup_.FrameBytes();
    const std::size_t frames = carried.size() / frameBytes;
    std::size_t done = 0;
    while (done < frames) {
        snd_pcm_sframes_t n;
        {
            std::lock_guard lock(setup_.pcm->mutex);
            n = snd_pcm_writei(setup_.pcm->pcm, carried.data() + done * frameBytes, frames - done);
        }
        if (n <= 0)
            break;  // the ring was emptied for it; what does not fit is let go
        done += static_cast<std::size_t>(n);
    }
    // Counted as written because the device's delay includes them too; the position would
    // otherwise lag.
    written_ += done;
    // Back into the history, so that another pause soon after can keep them again.
    Remember({carried.data(), done * frameBytes});
    return done;
}

// Fills the ring from the given number of halves already queued and starts the device. False means
// the run is to end.
bool CAlsaRun::Prime(std::uint64_t queued)
{
    // The start threshold is the whole ring: the device starts once it is full.
    const std::uint64_t periods =
        setup_.bufferFrames / std::max<snd_pcm_uframes_t>(1, setup_.periodFrames);
    // What the last pause kept goes first, in place of as many halves as it
    // reaches into: only whole halves follow, and they must fit.
    if (queued == 0 && setup_.carry) {
        // Rounded up: with a ring of 24000, a period of 6000 and 15000 frames carried, three
        // halves count as queued and one more follows, 21000 frames in all.
        const std::uint64_t period = std::max<snd_pcm_uframes_t>(1, setup_.periodFrames);
        queued = (WriteCarry() + period - 1) / period;
    }
    // A device that fails every time it is filled is given up after a while.
    int restarts = 0;
    for (std::uint64_t i = queued; i < periods;) {
        if (StopRequested())
            return false;
        const Step step = Period(0);
        if (step == Step::End)
            return false;
        if (step == Step::Written) {
            ++i;
        } else if (++restarts > 100) {
            Fail("the device keeps failing", false);
            return false;
        } else {
            i = 1;  // the half went into the emptied ring
        }
    }
    std::lock_guard lock(setup_.pcm->mutex);
    // After a carry of odd length the ring is not quite full and the threshold is not met, so the
    // device is started by hand.
    if (snd_pcm_state(setup_.pcm->pcm) == SND_PCM_STATE_PREPARED)
        snd_pcm_start(setup_.pcm->pcm);
    return true;
}

void CAlsaRun::Body()
{
    threadId_.store(std::this_thread::get_id());
    RaiseCurrentThreadPriority();  // never fails; normal priority without the right
    std::array<pollfd, kMaxPollFds> fds{};
    int pcmFds;
    {
        std::lock_guard lock(setup_.pcm->mutex);
        pcmFds = snd_pcm_poll_descriptors_count(setup_.pcm->pcm);
        const int prepared = snd_pcm_prepare(setup_.pcm->pcm);
        if (pcmFds <= 0 || pcmFds >= kMaxPollFds ||
            snd_pcm_poll_descriptors(setup_.pcm->pcm, fds.data(), unsigned(pcmFds)) != pcmFds)
            pcmFds = -1;
        if (prepared < 0) {
            pcmFds = -1;
            Fail(std::string("cannot prepare the device: ") + snd_strerror(prepared),
                 prepared == -ENODEV);
        }
    }
    if (pcmFds > 0) {
        // The stop event sits right behind the device's descriptors, so one poll waits for both.
        fds[std::size_t(pcmFds)] = pollfd{stopFd_, POLLIN, 0};
        // 6000 frames at 48000 Hz last 125 ms, which makes the limit below 2500 ms; periods under
        // 100 ms get the floor of 2000 ms.
        const double periodMs = double(setup_.periodFrames) * setup_.samplesPerFrame * 1000.0 /
                                std::max(1.0, setup_.rate);
        // A device that stops answering for this long is given up.
        const int stallMs = std::max(2000, static_cast<int>(periodMs * 20));
        std::uint64_t lastProgress = MonotonicNanos();
        bool running = Prime();
        while (running && !StopRequested()) {
            // A timeout is no error here: it falls through to the room check, where the stall is
            // judged.
            const int ready = ::poll(fds.data(), nfds_t(pcmFds + 1), stallMs);
            const std::uint64_t wake = MonotonicNanos();
            if (ready < 0 && errno != EINTR) {
                Fail(std::string("poll failed: ") + std::strerror(errno), false);
                break;
            }
            if (StopRequested() || (fds[std::size_t(pcmFds)].revents & POLLIN) != 0)
                break;
            unsigned short revents = 0;
            snd_pcm_sframes_t avail;
            {
                std::lock_guard lock(setup_.pcm->mutex);
                // ALSA has to translate the events, since the raw ones of a plugin's descriptors
                // need not mean what they say.
                snd_pcm_poll_descriptors_revents(setup_.pcm->pcm, fds.data(), unsigned(pcmFds),
                                                 &revents);
                avail = snd_pcm_avail_update(setup_.pcm->pcm);
                // An error event can come with a valid count; the state is then turned into the
                // matching error code so that Recover handles both cases.
                if (avail >= 0 && (revents & POLLERR) != 0) {
                    const snd_pcm_state_t state = snd_pcm_state(setup_.pcm->pcm);
                    if (state == SND_PCM_STATE_XRUN)
                        avail = -EPIPE;
                    else if (state == SND_PCM_STATE_DISCONNECTED)
                        avail = -ENODEV;
                }
            }
            if (avail < 0) {
                running = Recover(static_cast<int>(avail)) && Prime();
                // Recovery and refilling take time that must not count as a stall.
                lastProgress = MonotonicNanos();
                continue;
            }
            if (static_cast<snd_pcm_uframes_t>(avail) < setup_.periodFrames) {
                if (MonotonicNanos() - lastProgress > std::uint64_t(stallMs) * 1000000ull) {
                    Fail("the device stopped taking data", true);
                    break;
                }
                continue;
            }
            lastProgress = wake;
            std::uint64_t wakeNs = wake;
            bool filled = true;
            while (running && static_cast<snd_pcm_uframes_t>(avail) >= setup_.periodFrames &&
                   !StopRequested()) {
                const Step step = Period(wakeNs);
                if (step == Step::Restarted) {
                    running = Prime(1);
                    filled = false;
                    break;
                }
                running = step == Step::Written;
                // Later periods of the same round would include the time spent on the earlier
                // ones, so just the first is measured.
                wakeNs = 0;
                avail -= static_cast<snd_pcm_sframes_t>(setup_.periodFrames);
            }
            // Asleep until the next period fits, not at each of the device's
            // wakes: a plugin device (dmix, a sound server, a timer-driven
            // one) signals more often than once a period. The rate is the one
            // seen since the last round, when faster than the nominal one; the
            // first round after a start waits on the device alone. A stop
            // still wakes it at once; the poll then finds the room at once.
            const std::uint64_t roundNs = MonotonicNanos();
            const bool measured = filled && roundNs_ != 0 && played_ >= roundPlayed_;
            // With the run going on and no stop, the loop above has ended with less than a period
            // of room, so the subtraction below cannot wrap.
            if (measured && running && !StopRequested()) {
                const double rate =
                    PlayingRate(setup_.rate, played_ - roundPlayed_, roundNs - roundNs_);
                const int ms =
                    WaitForRoomMs(setup_.periodFrames - static_cast<snd_pcm_uframes_t>(avail),
                                  setup_.samplesPerFrame, rate);
                pollfd stop{stopFd_, POLLIN, 0};
                if (ms > 0 && ::poll(&stop, 1, ms) > 0)
                    break;
            }
            // Zero after a restart, so the next round does not measure a rate across the gap.
            roundNs_ = filled ? roundNs : 0;
            roundPlayed_ = played_;
        }
        if (setup_.carry) {
            if (keepQueued_.load(std::memory_order_acquire) && !lost_.load())
                KeepQueued();
            else
                setup_.carry->Clear();
        }
        // A lost device is left alone; otherwise the drop silences it at once instead of playing
        // the ring out.
        if (!lost_.load()) {
            std::lock_guard lock(setup_.pcm->mutex);
            snd_pcm_drop(setup_.pcm->pcm);
        }
    } else if (error_.empty()) {
        Fail("cannot wait for the device", false);
    }
    setup_.position->End();
    // Comes last, so whoever waits for it finds the position ended and the work on the device
    // done.
    ended_.Set();
}

}  // namespace velmar
