#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/CBlockBuffer.h"
#include "core/DecodedBlock.h"
#include "core/EngineSettings.h"
#include "core/PlayerCommand.h"
#include "core/QueueResult.h"
#include "output/AsioTypes.h"
#include "output/BufferSwitchCopy.h"
#include "output/CAsioOutputDevice.h"
#include "output/CChunkQueues.h"
#include "output/CDeviceSession.h"
#include "output/CRendererFeeder.h"
#include "output/CRendererMessenger.h"
#include "output/CRendererWatchdog.h"
#include "output/DeviceWordKernels.h"
#include "output/PlayedChannels.h"
#include "platform/CCriticalSection.h"
#include "platform/Messages.h"

namespace velmar {

class IAppErrorManager;
class ITkCallback;

// What the renderer needs from the player that owns it. post, pop, errors
// and settings are required: the constructor refuses links without them.
struct WaveDataPlayLinks {
    // Receives the track ends and the stops the renderer asks for.
    std::function<void(const PlayerCommand&)> post;
    // Pop of the player's decoded data queue: block.slot names the slot wanted.
    std::function<QueueResult(DecodedBlock& block, CBlockBuffer& buffer)> pop;
    // Elapsed-time reports; none when null.
    ITkCallback* callback = nullptr;
    // Seconds of the list before the playing track; 0 when empty.
    std::function<std::uint32_t()> secondsBefore;
    // Where the renderer's messages to the user go.
    IAppErrorManager* errors = nullptr;
    // The engine settings (device name, DSD transport, RAM mode).
    std::function<TkEngineSettings()> settings;
    // The player calls NextTrackDecided after every start and every track end
    // it was posted; a driver paced by the data then waits for it at the end
    // of a slot instead of outrunning the player's preparation of the next one.
    bool playerDecidesNext = false;
};

// The renderer: the feeder (CRendererFeeder) converts the decoded blocks of
// two player slots into device words in the chunk rings (CChunkQueues); the
// driver's buffer switch copies them into the device's buffers
// (CopyBufferHalf), continuing into the other slot without a gap where the
// formats allow; CRendererWatchdog watches the device and reports the time;
// CDeviceSession holds the device. This class starts, pauses and stops them
// and posts to the player.
//
// Threads and locks: the public calls run on the player's thread (NotifyData
// and the state reads on any thread). lock_ (the renderer lock: slots, the
// device's open state, the played count) is taken before the queues' lock.
// The buffer switch, on the driver's real-time thread, allocates nothing and
// takes the two locks only by try-lock (its posts and wakes go through
// CRendererMessenger): on a clocked device it gives up after
// the half's own length and the device plays silence for it, nothing lost
// from the rings; a device paced by the data (it asks whether the next half
// is ready) has no clock to miss and tries until it has them.
class CWaveDataPlay final : private CDeviceSession::Host {
public:
    static constexpr int kMaxChannels = CAsioOutputDevice::kMaxChannels;
    static constexpr std::uint32_t kChunkBytes = CChunkQueues::kChunkBytes;
    static constexpr std::size_t kMaxQueuedChunks = CChunkQueues::kMaxQueuedChunks;
    // How far the feeder runs ahead of the device, in seconds of its words.
    static constexpr std::size_t kAheadSeconds = 2;
    // How long a start waits for the feeder's first chunk.
    static constexpr std::uint32_t kFirstDataWaitMs = 100;

    // Throws std::invalid_argument when a required link is missing.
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
    void SetDiscardRequest(int slot) { feeder_.RequestDiscard(slot); }
    // A block was queued for the feeder (any thread).
    void NotifyData() { feeder_.Wake(); }
    // Length of the playing track, for the time report.
    void SetTrackSeconds(std::uint32_t seconds) { watchdog_.SetTrackSeconds(seconds); }
    // The playback generation that the renderer's posts carry from now on;
    // set by the player while output is stopped.
    void SetGeneration(std::uint32_t generation) { generation_.store(generation); }
    // The player's thread, after a start or a track end it was posted: what
    // follows the playing track is prepared by now, or nothing does.
    void NextTrackDecided();
    // Closes the device when it is open and output is not running.
    void CloseDevice();
    // Delivers at once what the buffer switches have posted so far (they go
    // through a thread of their own); any thread but the driver's.
    void DeliverSwitchPosts() { messenger_.Flush(); }

    // State, for the player and for tests.
    bool IsRunning() const { return running_.load(); }
    int CurrentSlot() const { return currentSlot_.load(); }
    std::uint64_t SamplesPlayed() const { return samplesPlayed_.load(); }
    double RequestedRate() const { return requestedRate_.load(); }
    double OpenRate();
    // Chunks queued for the slot on its last output channel (the end mark included).
    std::size_t QueuedChunks(int slot);
    // Chunks per channel and slot the feeder queues before it waits (since the last start).
    std::size_t QueueLimit() const { return queues_.queueLimit.load(); }

private:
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
    // What the renderer tells the player; every post goes through PostToPlayer,
    // which gives a track end the current playback generation.
    struct PlayerPost {
        enum class Kind { TrackEnded, Stop } kind = Kind::TrackEnded;
        bool stopped = false;  // TrackEnded: output stopped rather than continued
        bool natural = false;  // TrackEnded: the data ended (not a refusal)
    };

    // CDeviceSession::Host
    void OnBufferSwitch(AsioLong index) override;
    AsioLong OnNextHalfReady(AsioLong value, const VelmarDataWaiter* waiter) override;
    void OnDeviceReset() override { OnDeviceLost(); }

    // The renderer's part of a buffer switch, holding both locks.
    void SwitchLocked(int half, std::uint64_t halfOfRun);
    // Takes lock_ and the queues' lock for the buffer switch; false when the
    // half's time ran out first (both then released).
    bool TrySwitchLocks();
    // Any thread, holding none of the renderer's locks: wakes a driver that
    // waits for data.
    void NotifyDataArrived();
    bool NextHalfReady();
    // Reports the lost output once per start and posts stop; any thread.
    void OnDeviceLost();

    void PostToPlayer(PlayerPost post);
    void PostTrackEnded(bool stopped, bool natural);
    // The buffer switch's track end, handed to the messenger.
    void PostTrackEndedFromSwitch(bool stopped, bool natural);
    void ReportText(const std::u16string& text);
    TkEngineSettings Settings() const { return links_.settings(); }
    WordMode SlotMode(int slot) const;
    // Under lock_.
    bool CanJoin(int other);
    int OpenForStart(bool native, double scaledRate, const std::u16string& name);
    void Prefill();
    int StartDriver(bool native, double scaledRate, const std::u16string& name);
    // A device that renders only the music hears where it ends in this run
    // (kVelmarMusicToTheStop: not yet known); others are not asked.
    void TellMusicRange(std::uint64_t end);
    // Sets the queues' start and ahead limits for a start at that device rate.
    void SetQueueLimits(double scaled);

    const WaveDataPlayLinks links_;

    // Renderer lock: slot settings, device state, countdowns, samples played.
    CCriticalSection lock_;
    CChunkQueues queues_;
    std::array<std::atomic<bool>, 2> slotDsd_{};  // read by the feeder without the renderer lock
    CRendererFeeder feeder_;
    CDeviceSession session_;

    std::atomic<bool> running_{false};
    std::atomic<int> currentSlot_{0};
    std::atomic<bool> dsdNative_{false};  // the transport of the last start
    std::atomic<int> transport_{0};       // its DSD transport setting, normalised
    std::atomic<double> requestedRate_{0};
    std::array<Slot, 2> slots_{};
    DopTailState dop_;                    // under lock_
    std::atomic<bool> dataPaced_{false};  // the driver asks whether the next half is ready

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
    std::atomic<std::uint32_t> generation_{0};
    // Channels the device is opened with: the last started track's, two at
    // least (read by an open of the device outside a start).
    std::atomic<int> playedChannels_{2};
    // Buffer halves of this run of the driver so far, and the sample of the
    // run after the last music (kVelmarMusicToTheStop while it plays on).
    std::atomic<std::uint64_t> halvesOfRun_{0};
    std::atomic<std::uint64_t> musicEnd_{kVelmarMusicToTheStop};
    CRendererWatchdog watchdog_;
    // Last: it delivers to the links, the feeder and the watchdog until it ends.
    CRendererMessenger messenger_;
};

}  // namespace velmar
