#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/CEvent.h"
#include "toolkit/CPlayerThread.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CThrAudioPlayMessageFilter.h"
#include "toolkit/SlotReader.h"

namespace velmar {

class CDecodedDataQueue;
class CMusicDataAnalyze;
class CPluginCtrl;
class CWaveDataPlay;

// The player thread: a worker thread without windows whose pump is the
// command filter; each command is handled by one of the handlers below. It owns the play state,
// opens each track into one of two slots with a reader thread per slot, and drives the renderer.
// While one track plays, the next is opened and read ahead in the other slot.
class CThrAudioPlay : public CPlayerThread {
public:
    CThrAudioPlay(std::shared_ptr<CPluginCtrl> plugins, std::shared_ptr<CPlaylistCtrl> playlist);
    ~CThrAudioPlay() override;

    // Idle pause, split in two so a quit is never kept waiting long.
    static constexpr std::uint32_t kIdleSleepMs = 150;

    // The queue the renderer takes its blocks from (replaced on settings changes).
    std::shared_ptr<CDecodedDataQueue> Queue();
    std::int32_t PlayState() const { return playState_.load(); }

protected:
    bool InitInstance() override;
    int ExitInstance() override;
    bool PumpMessage() override;
    bool HasPendingMessage() override;
    bool OnIdle(long count) override;
    void OnCommand(const PlayerCommand& command) override;

private:
    // Command handlers.
    void PlayTrack(std::int32_t index, bool user, bool force, bool backward);
    void Seek(std::uint32_t seconds);
    void Stop();
    // A stop that nobody asked for: nothing more plays, and the front end hears
    // that the list has ended.
    void EndPlayback();
    void Pause();
    void Previous(bool user);
    void Next(bool user);
    void TrackEnded(bool stopped, bool natural);
    void ListChanged();
    void OutputSettingsChanged();
    // The player's own skip to the track before or after (generation now).
    void PostSkip(bool backward);

    enum class PrepareVariant { Play, Seek, Ended, List };
    void PrepareNextTrack(PrepareVariant variant, std::int32_t join);
    // After the renderer went on into the other slot by itself.
    void ContinueIntoOtherSlot(std::int32_t index);
    bool Joinable(const TrackInfo& ended, const TrackInfo& next) const;

    void StopAll();
    void StopReader(std::int32_t slot);
    bool OpenSlot(std::int32_t index, bool report);
    // ahead: the track after the playing one, read while that plays.
    bool StartReader(bool ahead = false);
    void PrepareRendererSlot(std::int32_t which, std::int32_t slot);
    // Waits for the reader's data; false, with the request left queued for
    // the pump, as soon as a stop, previous or next is waiting.
    bool WaitForData();
    // A new playback generation: the posts of the one before are dropped.
    void NewGeneration();
    bool IsCurrent(std::uint32_t generation) const { return generation == generation_; }
    std::uint32_t QueuedBlocksOfCurrentSlot();
    void CreateQueue();
    bool ExpandToRam() const { return queueCapacity_ == 0; }
    bool CdMode() const;

    void ReportStopped();
    void ReportPlaying(std::int32_t index, bool user);
    void ReportPause(bool resumed);
    void ReportTrackTitle(const TrackInfo& track, bool user);

    std::shared_ptr<CThrAudioPlayMessageFilter> filter_;
    std::shared_ptr<CPluginCtrl> plugins_;
    std::shared_ptr<CPlaylistCtrl> playlist_;
    std::atomic<std::int32_t> playState_{0};
    std::int32_t requestedTrack_ = -1;
    std::shared_ptr<CWaveDataPlay> renderer_;
    std::int32_t repeatMode_ = 0;
    std::int32_t currentSlot_ = 0;
    std::uint32_t queueCapacity_ = 8;
    std::array<std::shared_ptr<CMusicDataAnalyze>, 2> slotSources_;
    std::array<std::unique_ptr<std::thread>, 2> readers_;
    // The queue each reader pushes into, woken with its stop event.
    std::array<std::shared_ptr<CDecodedDataQueue>, 2> readerQueues_;
    // The feeder told of queued blocks; null while there is no renderer.
    std::atomic<CWaveDataPlay*> feederTarget_{nullptr};
    std::array<std::shared_ptr<CEvent>, 2> stopEvents_;
    std::mutex queueLock_;  // the queue pointer is read by the renderer and readers
    std::shared_ptr<CDecodedDataQueue> queue_;
    std::shared_ptr<ReaderShared> shared_;
    std::int32_t loadSlot_ = 0;
    std::uint32_t generation_ = 0;  // player thread only
};

}  // namespace velmar
