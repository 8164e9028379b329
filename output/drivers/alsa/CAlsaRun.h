#pragma once

#include <alsa/asoundlib.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "output/AsioTypes.h"
#include "output/drivers/CDevicePosition.h"
#include "output/drivers/alsa/AlsaSampleWriter.h"
#include "platform/CEvent.h"
#include "platform/PageMemory.h"

namespace velmar {

// An open ALSA PCM shared by the driver and its running thread; every call on
// it is made under the lock.
struct CAlsaPcm {
    snd_pcm_t* pcm = nullptr;
    std::mutex mutex;
    ~CAlsaPcm()
    {
        if (pcm != nullptr)
            snd_pcm_close(pcm);
    }
};

// The device buffers: two halves per channel in use.
struct CAlsaBuffers {
    std::size_t halfBytes = 0;
    std::vector<AsioLong> channels;  // channel number of each buffer pair
    CPageBuffer memory;
    std::uint8_t* Half(std::size_t index, int half)
    {
        return memory.Data() + (index * 2 + static_cast<std::size_t>(half)) * halfBytes;
    }
};

// Counts that outlive a run, readable from any thread.
struct CAlsaStats {
    static constexpr std::size_t kLatencyBuckets = 2000;  // 5 us each
    static constexpr std::uint64_t kBucketNs = 5000;
    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint64_t> periods{0};
    std::array<std::atomic<std::uint32_t>, kLatencyBuckets> latency{};

    void AddLatency(std::uint64_t ns)
    {
        const std::size_t b = std::min<std::uint64_t>(ns / kBucketNs, kLatencyBuckets - 1);
        latency[b].fetch_add(1, std::memory_order_relaxed);
    }
    // The wake-up-to-write time below which the share q of the wakes stayed.
    std::uint64_t LatencyQuantileNs(double q) const;
    void ResetLatency();
};

// What the device still held at a pause, played first at the next start.
// Shared by the driver and its runs, which never run at once.
struct CAlsaCarry {
    std::mutex mutex;
    std::vector<std::uint8_t> frames;  // interleaved device frames
    void Clear()
    {
        std::lock_guard lock(mutex);
        frames.clear();
    }
};

struct AlsaRunSetup {
    std::shared_ptr<CAlsaPcm> pcm;
    std::shared_ptr<CAlsaBuffers> buffers;
    std::shared_ptr<CAlsaStats> stats;
    std::shared_ptr<CDevicePosition> position;
    std::shared_ptr<CAlsaCarry> carry;
    ASIOCallbacks* callbacks = nullptr;
    bool useTimeInfo = false;
    double rate = 44100;  // the host's rate (DSD: bits per second)
    AlsaLayout layout = AlsaLayout::S32Le;
    unsigned deviceChannels = 2;
    // The device slot of each output number; an output beyond it keeps its number.
    std::vector<unsigned> slots;
    snd_pcm_uframes_t periodFrames = 0;  // ALSA frames of one buffer half
    snd_pcm_uframes_t bufferFrames = 0;  // ALSA frames of the whole ring
    unsigned samplesPerFrame = 1;        // host samples per ALSA frame (DSD: bits)

    std::size_t FrameBytes() const { return std::size_t{deviceChannels} * LayoutBytes(layout); }
};

// One run of the driver from start to stop: the thread that asks the host for
// each buffer half and writes it to the device. It keeps itself alive, so a
// driver destroyed from inside the buffer switch is safe.
class CAlsaRun : public std::enable_shared_from_this<CAlsaRun> {
public:
    static std::shared_ptr<CAlsaRun> Start(AlsaRunSetup setup, std::string& error);
    ~CAlsaRun();
    CAlsaRun(const CAlsaRun&) = delete;
    CAlsaRun& operator=(const CAlsaRun&) = delete;

    void RequestStop();
    // Whether the run, when it ends, keeps what the device still holds for
    // the next start (a pause) or forgets it.
    void KeepQueuedAtEnd(bool keep) { keepQueued_.store(keep, std::memory_order_release); }
    bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
    bool Ended() const { return ended_.IsSet(); }
    void WaitEnded() { ended_.Wait(); }
    bool DeviceLost() const { return lost_.load(std::memory_order_acquire); }
    bool OnCallbackThread() const { return threadId_.load() == std::this_thread::get_id(); }
    // From another thread than the run's own.
    void Join();
    void Detach();
    std::string Error() const;

private:
    explicit CAlsaRun(AlsaRunSetup setup);
    void Body();
    enum class Step { Written, Restarted, End };
    // Asks the host for one half and writes it. Restarted: the device came
    // back from an error and its ring is empty.
    Step Period(std::uint64_t wakeNs);
    // Fills the ring (`queued` halves are in it already) and starts the
    // device; false when the run must end.
    bool Prime(std::uint64_t queued = 0);
    bool Recover(int error);
    // Writes what the last pause kept into the emptied ring; the frames written.
    std::uint64_t WriteCarry();
    void Remember(std::span<const std::uint8_t> frames);
    // The history's newest `bytes` were written in place.
    void Advance(std::size_t bytes);
    void KeepQueued();
    void Fail(const std::string& text, bool lost);
    // Also keeps the host samples played in played_.
    void PublishPosition();

    AlsaRunSetup setup_;
    int stopFd_ = -1;
    std::vector<std::uint8_t> frames_;
    // The last ring's worth of frames written (rounded up to whole periods),
    // oldest overwritten first; each period is made in it.
    std::vector<std::uint8_t> history_;
    std::size_t historyAt_ = 0;  // byte where the next frames go
    std::size_t historyFilled_ = 0;
    std::vector<const std::uint8_t*> halves_;
    std::uint64_t written_ = 0;  // ALSA frames since the last start of the device
    std::uint64_t base_ = 0;     // host samples written before that start
    std::uint64_t played_ = 0;   // host samples played at the last published position
    // The end of the last round of writes and what was played by then
    // (roundNs_ 0: none since the start or a restart).
    std::uint64_t roundNs_ = 0;
    std::uint64_t roundPlayed_ = 0;
    int half_ = 0;
    bool lossLogged_ = false;

    std::atomic<bool> stop_{false};
    std::atomic<bool> keepQueued_{false};
    mutable CEvent ended_{true, false};
    std::atomic<bool> lost_{false};
    std::atomic<std::thread::id> threadId_{};
    mutable std::mutex errorMutex_;
    std::string error_;
    std::thread thread_;
};

// Appends a line to alsa.log in the data folder; a log that cannot be written
// is passed over.
void AppendAlsaLog(const std::string& line);

}  // namespace velmar
