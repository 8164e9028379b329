#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/CBlockBuffer.h"
#include "core/DecodedBlock.h"
#include "core/EngineSettings.h"
#include "core/PlayerCommand.h"
#include "core/QueueResult.h"
#include "output/AsioTypes.h"
#include "output/CAsioOutputDevice.h"
#include "output/DeviceWordKernels.h"
#include "platform/CCriticalSection.h"
#include "platform/CEvent.h"
#include "platform/CPeriodicTimer.h"
#include "platform/Messages.h"

namespace velmar {

class IAppErrorManager;
class ITkCallback;

// What the renderer needs from the player that owns it.
struct WaveDataPlayLinks {
    // Receives the track ends and the stops the renderer asks for (required).
    std::function<void(const PlayerCommand&)> post;
    // Pop of the player's decoded data queue: block.slot names the slot wanted.
    std::function<QueueResult(DecodedBlock& block, CBlockBuffer& buffer)> pop;
    // Elapsed-time reports; none when null.
    ITkCallback* callback = nullptr;
    // Seconds of the list before the playing track; 0 when null.
    std::function<std::uint32_t()> secondsBefore;
    // Null: the application's error manager.
    IAppErrorManager* errors = nullptr;
    // The engine settings (device name, DSD transport, RAM mode); when null the
    // defaults, which name no device.
    std::function<TkEngineSettings()> settings;
    // The player calls NextTrackDecided after every start and every track end
    // it was posted; a driver paced by the data then waits for it at the end
    // of a slot instead of outrunning the player's preparation of the next one.
    bool playerDecidesNext = false;
};

// The renderer: converts the decoded blocks of two player slots into device
// words on a feeder thread, hands them to the device in its buffer switch,
// continues into the other slot without a gap where the formats allow, and
// watches the device with a timer (watchdog ticks of 50 ms, counted on wakes
// every 500 ms; the buffer switch wakes it when a new second is reached, for
// the time report). One instance per process.
class CWaveDataPlay {
public:
    static constexpr int kMaxChannels = CAsioOutputDevice::kMaxChannels;
    static constexpr std::uint32_t kChunkBytes = 40960;
    static constexpr std::size_t kMaxQueuedChunks = 300;
    // A feeder that waits for room is woken once this many chunks are free,
    // not for every chunk the device takes.
    static constexpr std::size_t kRefillChunks = 8;
    // How far the feeder runs ahead of the device, in seconds of its words.
    static constexpr std::size_t kAheadSeconds = 2;
    // How long a start waits for the feeder's first chunk.
    static constexpr std::uint32_t kFirstDataWaitMs = 100;
    static constexpr std::size_t kWorkBufferBytes = 3072000;
    static constexpr std::uint32_t kTimerPeriodMs = 50;  // one watchdog tick
    // The timer thread wakes this often and counts the ticks that passed; a
    // wake costs more than the watchdog needs to be exact.
    static constexpr std::uint32_t kTimerWakeMs = 500;
    static constexpr std::int32_t kWatchdogStart = 40;
    static constexpr std::int32_t kWatchdogSwitch = 20;
    static constexpr std::uint32_t kKeepDeviceFlag = 0x10000;

    explicit CWaveDataPlay(WaveDataPlayLinks links);
    ~CWaveDataPlay();
    CWaveDataPlay(const CWaveDataPlay&) = delete;
    CWaveDataPlay& operator=(const CWaveDataPlay&) = delete;

    // which: 0 the current slot, 1 the other. Answers 0.
    std::int32_t PrepareSlot(std::uint32_t channels, std::uint32_t blockAlign, bool join, int which,
                             double rate, bool dsd);
    // 0; -1 when the device or the format is refused (reported, and track
    // ended or stop posted); or the device's code when it cannot be opened.
    std::int32_t StartOutput(std::uint32_t bitsPerSample, bool prepareOnly, double rate);
    // 2 now paused, 1 resumed, 0 when the driver could not be started again.
    std::int32_t TogglePause();
    void StopOutput(bool keepDevice);
    // -1 when no rate has been asked for yet.
    std::int32_t SeekTo(std::uint32_t seconds);
    void ClearSlotBuffers(int slot);
    // transport: 1 DSD Native, 0 PCM, -1 the last one. 0, -1 rate refused, or
    // another nonzero value when the device is not available.
    std::int32_t ReopenDevice(int transport, std::u16string_view deviceName);
    void ReportElapsedTime();
    // The feeder drops what it holds of the slot (the player changed its track).
    void SetDiscardRequest(int slot);
    // A block was queued for the feeder (any thread).
    void NotifyData() { feederWake_.Set(); }
    // Length of the playing track, for the time report.
    void SetTrackSeconds(std::uint32_t seconds) { trackSeconds_.store(seconds); }
    // The playback generation that track-ended posts carry from now on; set by
    // the player while output is stopped.
    void SetGeneration(std::uint32_t generation) { generation_.store(generation); }
    // The player's thread, after a start or a track end it was posted: what
    // follows the playing track is prepared by now, or nothing does.
    void NextTrackDecided();
    // Closes the device when it is open and output is not running.
    void CloseDevice();

    // State, for the player and for tests.
    bool IsRunning() const { return running_.load(); }
    int CurrentSlot() const { return currentSlot_.load(); }
    std::uint64_t SamplesPlayed() const { return samplesPlayed_.load(); }
    double RequestedRate() const { return requestedRate_.load(); }
    double OpenRate();
    // Chunks queued for the slot on its last output channel (the end mark included).
    std::size_t QueuedChunks(int slot);
    // Chunks per channel and slot the feeder queues before it waits (since the last start).
    std::size_t QueueLimit() const { return queueLimit_.load(); }

private:
    struct Chunk {
        std::uint8_t* data = nullptr;  // null with bytes: silence; null without: end of slot
        std::uint32_t bytes = 0;
    };
    struct Slot {
        std::uint32_t channels = 0;
        std::uint32_t blockAlign = 1;
        bool join = false;
        bool dsd = false;
        double deviceRate = 0;
        std::array<bool, kMaxChannels> active{};
        int countdown = 0;  // buffer switches left; 0 not running
        int endKind = 0;    // 0 continued, 1 stopped
    };
    struct ChannelQueue {
        std::deque<Chunk> chunks;
        Chunk begun;
        bool hasBegun = false;
        std::uint32_t readPos = 0;
    };

    // Channels of these types carry the data; others are filled with zeros.
    static constexpr bool CarriesData(ASIOSampleType type)
    {
        return type == ASIOSTInt32LSB || type == ASIOSTDSDInt8MSB1;
    }

    static AsioLong HostMessageThunk(AsioLong selector, AsioLong value, void* message, double* opt);
    static void BufferSwitchThunk(AsioLong index, ASIOBool directProcess);
    static ASIOTime* BufferSwitchTimeInfoThunk(ASIOTime* params, AsioLong index,
                                               ASIOBool directProcess);
    // Driver messages: a reset request while playing means the device is gone.
    static AsioLong AsioMessageThunk(AsioLong selector, AsioLong value, void* message, double* opt);
    void BufferSwitch(AsioLong index);
    // The driver's own thread, never inside a buffer switch: keeps the waiter
    // and answers whether the next half is ready, or forgets the waiter.
    AsioLong AnswerNextHalfReady(AsioLong value, const VelmarDataWaiter* waiter);
    bool NextHalfReady();
    // Under the queue lock: the bytes of the slot's channel before its end mark,
    // counted up to need; ended tells whether the mark was reached.
    std::size_t QueuedBytesLocked(int slot, int channel, std::size_t need, bool& ended) const;
    // Any thread, holding none of the renderer's locks: wakes a driver that
    // waits for data.
    void NotifyDataArrived();
    // Under the renderer lock: DSD over PCM idle words after each channel's data.
    void FillDopTails(int half, std::size_t frames,
                      const std::array<std::size_t, kMaxChannels>& filled);
    void OnTimer();
    // Reports the lost output once per start and posts stop; any thread.
    void OnDeviceLost();
    void FeederBody(int startSlot, int outputs, int transport);

    // The player is asked to stop (the device failed or stopped responding).
    void PostStop();
    // Carries the current generation, so a refusal cannot post a stale end.
    void PostTrackEnded(bool stopped, bool natural);
    void ReportText(const std::u16string& text);
    TkEngineSettings Settings();
    WordMode SlotMode(int slot) const;
    bool CanJoin(int other);
    bool IsBridgeDevice(const std::u16string& name);
    int OpenForStart(bool native, double scaledRate, const std::u16string& name);
    void Prefill();
    int StartDriver(bool native, double scaledRate, const std::u16string& name);
    void StopFeeder();
    void StartTimer();
    void ReportTime(std::uint32_t seconds);
    void RaiseWatchdog();
    // Under lock_, after a buffer switch: wakes the timer when the played
    // time has reached a new second, so the report is not a wake late.
    void KickTimerOnNewSecond();

    // Chunks of the feeder: taken from a pool that the buffer switch refills
    // (it never returns memory to the system itself), else page memory.
    Chunk NewChunk(std::uint8_t silence);
    // Under the queue lock; the blocks are freed by the caller after unlocking.
    void ClearSlotLocked(int slot, std::vector<std::uint8_t*>& freed);
    void DrainPool();
    // Under the queue lock: whether the feeder waits for room that is there now.
    bool FeederRoomLocked(int outputs);

    const WaveDataPlayLinks links_;
    ASIOCallbacks callbacks_{};

    // Renderer lock: slot settings, device state, countdowns, samples played.
    CCriticalSection lock_;
    // Queue lock: the chunk queues and the chunk pool. Taken after lock_.
    std::mutex queueLock_;

    CEvent stopEvent_{true, false};
    // Wakes the feeder: a queued block, room in the chunk queues, a discard
    // request or the stop.
    CEvent feederWake_{false, false};
    // Set by a start, set again by the feeder's first chunk or its end.
    CEvent firstData_{true, false};
    std::atomic<std::size_t> startChunks_{1};  // chunks a start waits for
    // Chunks the feeder queues per channel and slot before it waits for room.
    std::atomic<std::size_t> queueLimit_{kMaxQueuedChunks};
    int roomWanted_ = -1;  // under queueLock_: the slot whose room the feeder waits for
    std::thread feeder_;
    std::atomic<bool> running_{false};
    std::atomic<int> currentSlot_{0};
    std::atomic<bool> dsdNative_{false};  // the transport of the last start
    std::atomic<int> transport_{0};       // its DSD transport setting, normalised
    CAsioOutputDevice device_;
    bool deviceOpen_ = false;
    double openRate_ = -1;  // 0 after a close, -1 before the first open
    bool openNative_ = false;
    std::atomic<int> feederOutputs_{0};
    std::atomic<double> requestedRate_{0};
    std::array<Slot, 2> slots_{};
    std::array<std::array<ChannelQueue, kMaxChannels>, 2> queues_{};
    std::array<std::atomic<bool>, 2> discard_{};
    std::array<std::atomic<bool>, 2> slotDsd_{};  // read by the feeder without the renderer lock
    std::deque<std::uint8_t*> pool_;
    std::atomic<bool> dataReady_{false};
    // The driver that waits for data. Held while the waiter is called, so that
    // a driver that forgets it is never called afterwards; taken with no other
    // renderer lock held.
    std::mutex waiterLock_;
    VelmarDataWaiter waiter_{};
    // Starts and track ends after which the player says what follows, and how
    // many times it has: a driver paced by the data waits at the end of a slot
    // until the two agree.
    std::atomic<std::uint64_t> decisionsAsked_{0};
    std::atomic<std::uint64_t> decisionsGiven_{0};
    std::uint32_t decisionWaitSince_ = 0;  // renderer lock; 0 while not waiting
    std::atomic<std::uint64_t> samplesPlayed_{0};
    bool dopNextSecond_ = false;  // under lock_: the marker after the last buffer
    bool dopRun_ = false;         // under lock_: this start has sent DSD over PCM words

    std::atomic<std::int32_t> watchdog_{0};
    std::atomic<bool> deviceLost_{false};
    CPeriodicTimer timer_;
    std::atomic<std::uint32_t> lastTick_{0};
    std::atomic<std::uint32_t> lastSwitch_{0};
    std::atomic<std::uint32_t> lastHms_{0xFFFFFFFFu};
    std::uint64_t switchSecond_ = ~0ull;  // under lock_: the second the last switch reached
    std::atomic<std::uint32_t> trackSeconds_{0};
    std::atomic<std::uint32_t> generation_{0};
};

}  // namespace velmar
