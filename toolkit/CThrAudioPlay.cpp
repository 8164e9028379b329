/*
 * Plays the playlist by handling player commands one after another on a worker thread. A track is
 * opened as a source in one of two slots, a reader thread for that slot fills the shared queue,
 * and the renderer takes the blocks out. While one slot sounds, the other can be loaded with the
 * next track, and the two swap roles when the renderer runs on into it. A playback is torn down in
 * a fixed order: output stopped, readers joined, generation raised, queue cleared. Helpers stamp
 * their commands with that generation, so what a replaced playback posted late is dropped.
 */
#include "toolkit/CThrAudioPlay.h"

#include <algorithm>

#include "core/AppErrorManager.h"
#include "core/ErrorTexts.h"
#include "output/CWaveDataPlay.h"
#include "platform/Clock.h"
#include "platform/Overloaded.h"
#include "platform/PathParts.h"
#include "toolkit/CDecodedDataQueue.h"
#include "toolkit/CMusicDataAnalyze.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/DecodedDataQueueNormalAllocator.h"
#include "toolkit/DecodedDataQueueSequentialAWEAllocator.h"
#include "toolkit/OutputDeviceQueries.h"

namespace velmar {
namespace {

bool IsDsdType(const std::u16string& type)
{
    return EqualsNoCase(type, u"DSF") || EqualsNoCase(type, u"DFF");
}

// Keeps a block alignment of 0 from reaching the renderer's PrepareSlot, for a format that has
// none filled in.
constexpr std::uint32_t BlockAlignOrOne(const WAVEFORMATEX& f)
{
    return f.nBlockAlign != 0 ? f.nBlockAlign : 1u;
}

}  // namespace

CThrAudioPlay::CThrAudioPlay(std::shared_ptr<CPluginCtrl> plugins,
                             std::shared_ptr<CPlaylistCtrl> playlist)
    : plugins_(std::move(plugins)),
      playlist_(std::move(playlist)),
      shared_(std::make_shared<ReaderShared>())
{
    stopEvents_[0] = std::make_shared<CEvent>(true, false);
    stopEvents_[1] = std::make_shared<CEvent>(true, false);
    // Capacity 0 stands for RAM mode and makes CreateQueue choose the sequential allocator;
    // otherwise the queue is bounded at 8. It must be set before CreateQueue runs.
    queueCapacity_ = Toolkit().EngineSettings().ramMode != 0 ? 0 : 8;
    CreateQueue();
}

// Destroying a std::thread that is still joinable ends the program, so both readers are joined
// here too. After ExitInstance this finds no readers and does nothing.
CThrAudioPlay::~CThrAudioPlay()
{
    for (std::int32_t s = 0; s < 2; ++s)
        StopReader(s);
}

// Returns a shared copy taken under the lock, so a caller's queue stays alive while it is used
// even if CreateQueue or ExitInstance replaces the member meanwhile.
std::shared_ptr<CDecodedDataQueue> CThrAudioPlay::Queue()
{
    std::lock_guard lock(queueLock_);
    return queue_;
}

void CThrAudioPlay::CreateQueue()
{
    std::shared_ptr<CDecodedDataQueue> queue;
    if (queueCapacity_ == 0) {
        queue = std::make_shared<CDecodedDataQueue>(
            std::make_unique<CDecodedDataQueue::SequentialAWEAllocator>(), 0);
    } else {
        queue = std::make_shared<CDecodedDataQueue>(
            std::make_unique<CDecodedDataQueue::NormalAllocator>(), queueCapacity_);
    }
    // The listener looks the renderer up at each call instead of capturing it: the first queue is
    // made in the constructor, before InitInstance creates the renderer, and ExitInstance clears
    // the pointer before destroying it. In both phases the notification goes nowhere.
    queue->SetDataListener([this] {
        if (CWaveDataPlay* renderer = feederTarget_.load())
            renderer->NotifyData();
    });
    std::lock_guard lock(queueLock_);
    queue_ = std::move(queue);
}

void CThrAudioPlay::OnCommand(const PlayerCommand& command)
{
    std::visit(
        Overloaded{
            [&](const cmd::PlayTrack& c) { PlayTrack(c.index, c.user, c.forceRestart, false); },
            [&](const cmd::Seek& c) { Seek(c.seconds); },
            [&](const cmd::RefreshTime&) {
                if (renderer_)
                    renderer_->ReportElapsedTime();
            },
            [&](const cmd::Stop& c) {
                // The user's and the shutdown stop act on whatever plays and only stop. The others
                // count as the end of playback, so they also send the list-ended notification
                // through EndPlayback.
                switch (c.by) {
                    case cmd::StopBy::User:
                    case cmd::StopBy::Shutdown:
                        Stop();
                        return;
                    case cmd::StopBy::Reader:
                    case cmd::StopBy::Renderer:
                    case cmd::StopBy::Player:
                        // A helper's stop from a playback since replaced stops nothing.
                        if (IsCurrent(c.generation))
                            EndPlayback();
                        return;
                }
            },
            [&](const cmd::Pause&) { Pause(); },
            // A skip or a track end made by a playback that has since been
            // stopped, restarted or seeked must not start anything.
            [&](const cmd::Previous& c) {
                if (c.user || IsCurrent(c.generation))
                    Previous(c.user);
            },
            [&](const cmd::Next& c) {
                if (c.user || IsCurrent(c.generation))
                    Next(c.user);
            },
            [&](const cmd::TrackEnded& c) {
                if (IsCurrent(c.generation))
                    TrackEnded(c.stopped, c.natural);
                // Whatever follows the track is prepared now, or nothing follows
                // it (stale ends included: the renderer counts every end it posted).
                if (renderer_)
                    renderer_->NextTrackDecided();
            },
            [&](const cmd::OutputSettingsChanged&) { OutputSettingsChanged(); },
            [&](const cmd::SetShuffle& c) { (*playlist_)->SetShuffleMode(c.on); },
            [&](const cmd::SetRepeatMode& c) { repeatMode_ = static_cast<std::int32_t>(c.mode); },
            [&](const cmd::ListChanged&) { ListChanged(); },
            [&](const cmd::Quit&) {},  // taken by the pump, never dispatched
        },
        command);
}

// Posts the skip instead of calling Next or Previous, so a run of unplayable tracks does not nest
// PlayTrack calls and other commands get their turn between them. The command carries the current
// generation, so a stop or new start handled first makes it stale.
void CThrAudioPlay::PostSkip(bool backward)
{
    if (backward)
        Post(cmd::Previous{false, generation_});
    else
        Post(cmd::Next{false, generation_});
}

bool CThrAudioPlay::InitInstance()
{
    filter_ = std::make_shared<CThrAudioPlayMessageFilter>();
    WaveDataPlayLinks links;
    links.post = [commands = Commands()](const PlayerCommand& command) { commands->Post(command); };
    links.playerDecidesNext = true;
    // Asks for the queue at every pop, so that after OutputSettingsChanged the renderer takes
    // blocks from the new queue.
    links.pop = [this](DecodedBlock& block, CBlockBuffer& buffer) {
        std::shared_ptr<CDecodedDataQueue> queue = Queue();
        return queue ? queue->Pop(&block, &buffer) : QueueResult::NoQueue;
    };
    links.callback = Toolkit().callback;
    links.secondsBefore = [playlist = playlist_] { return (*playlist)->SecondsBefore(); };
    links.errors = &AppErrorManager();
    links.settings = [] { return Toolkit().EngineSettings(); };
    renderer_ = std::make_shared<CWaveDataPlay>(std::move(links));
    feederTarget_.store(renderer_.get());
    return true;
}

// The order matters: a reader's pushes can notify the renderer through the queue listener, so the
// readers are joined first, then the listener's target is cleared, and only then is the renderer
// released. Sources, playlist and queue go last.
int CThrAudioPlay::ExitInstance()
{
    for (std::int32_t s = 0; s < 2; ++s) {
        stopEvents_[s]->Set();
        StopReader(s);
    }
    feederTarget_.store(nullptr);
    renderer_.reset();  // stops output and closes the device
    slotSources_ = {};
    plugins_.reset();
    playlist_.reset();
    std::lock_guard lock(queueLock_);
    queue_.reset();
    return CWorkerThread::ExitInstance();
}

bool CThrAudioPlay::PumpMessage()
{
    return filter_->PumpMessage(*Commands(),
                                [this](const PlayerCommand& command) { OnCommand(command); });
}

// Commands the filter already holds are no longer in the posted queue, so they are counted
// separately; otherwise the thread could go idle with work left.
bool CThrAudioPlay::HasPendingMessage()
{
    return filter_->HasPending() || CPlayerThread::HasPendingMessage();
}

bool CThrAudioPlay::OnIdle(long)
{
    // Two pauses, each cut short by a posted command.
    if (!Commands()->WaitForItem(kIdleSleepMs))
        Commands()->WaitForItem(kIdleSleepMs);
    return false;
}

bool CThrAudioPlay::CdMode() const
{
    return Toolkit().cdMode.load();
}

// --- reports ---------------------------------------------------------------

void CThrAudioPlay::ReportStopped()
{
    TkNotifyPlayState(kPlayStateStopped, CdMode() ? 1 : 0);
}

void CThrAudioPlay::ReportPlaying(std::int32_t index, bool user)
{
    TrackInfo track;
    (*playlist_)->GetTrack(index, track);
    auto* info =
        new PlayingInfo{TrackSeconds(track.length), (*playlist_)->GetCurrentIndex(), user ? 1 : 0};
    // The renderer gets the length before info is passed on as an integer; this method does not
    // free info and does not touch it after the notification.
    if (renderer_)
        renderer_->SetTrackSeconds(info->lengthSeconds);
    TkNotifyPlayState(kPlayStatePlaying, reinterpret_cast<std::intptr_t>(info));
}

void CThrAudioPlay::ReportPause(bool resumed)
{
    TkNotifyPlayState(kPlayStatePause, resumed ? 1 : 0);
}

void CThrAudioPlay::ReportTrackTitle(const TrackInfo& track, bool user)
{
    std::u16string name = !track.title.empty()      ? track.title
                          : !track.fileName.empty() ? track.fileName
                                                    : std::u16string(u"unknown track");
    TkNotifyTrackTitle(new std::u16string(std::move(name)), user);
}

// --- slots -------------------------------------------------------------------

void CThrAudioPlay::StopReader(std::int32_t slot)
{
    // The event is set before the two wakes, because a woken reader looks at the event to decide
    // whether to leave; the other way round it could go back to sleep and the join would hang.
    // After the join nothing writes to this slot. The event stays set until StartReader resets it.
    // A slot without a reader is left as it is.
    if (readers_[slot]) {
        stopEvents_[slot]->Set();
        // This is the queue the reader was started with, which may no longer be the one Queue
        // returns once CreateQueue has run.
        if (readerQueues_[slot])
            readerQueues_[slot]->WakeRoomWaiter();  // a reader waiting for room sees the stop
        shared_->readerTurn.Wake();                 // and one waiting for its turn
        if (readers_[slot]->joinable())
            readers_[slot]->join();
        readers_[slot].reset();
        readerQueues_[slot].reset();
    }
}

// Raised after the old output and readers have stopped, so that no command of theirs can carry the
// new number. The renderer is given the same number for the commands it posts from now on.
void CThrAudioPlay::NewGeneration()
{
    ++generation_;
    if (renderer_)
        renderer_->SetGeneration(generation_);
}

void CThrAudioPlay::StopAll()
{
    // Both events are set before either join, so the two readers wind down at the same time
    // instead of one after the other.
    stopEvents_[0]->Set();
    stopEvents_[1]->Set();
    if (renderer_)
        renderer_->StopOutput(false);
    StopReader(0);
    StopReader(1);
    // Output and readers are stopped: nothing posts for the old playback any more.
    NewGeneration();
    if (auto queue = Queue())
        queue->Clear();
    // Current and load slot both return to 0, which lets PlayTrack open through loadSlot_ and then
    // address the same slot as currentSlot_.
    currentSlot_ = 0;
    shared_->currentSlot = 0;
    loadSlot_ = 0;
}

// Opens the track at a list index into loadSlot_, replacing the source there, but starts no
// reader. False means it cannot be played; report decides whether a failed open is shown to the
// user, which reading ahead does not want.
bool CThrAudioPlay::OpenSlot(std::int32_t index, bool report)
{
    TrackInfo track;
    if ((*playlist_)->GetTrack(index, track) != 0)
        return false;
    slotSources_[loadSlot_].reset();
    if (track.sourceKind < kSourceCdda || track.sourceKind > kSourcePlugin)
        return false;
    auto source = std::make_shared<CMusicDataAnalyze>();
    slotSources_[loadSlot_] = source;

    const TkEngineSettings settings = Toolkit().EngineSettings();
    bool gapless = false;
    // A repeated title follows itself.
    const bool repeatTitle = repeatMode_ == 1;
    // Gapless needs a follower and holds only when both the current and the following track are
    // MP3. The pair is taken from the play position, not from index, so a track opened ahead is
    // judged as the second of the pair. A list of one track qualifies only when the title repeats.
    if (settings.mp3Gapless && ((*playlist_)->GetCount() > 1 || repeatTitle)) {
        TrackInfo current;
        TrackInfo next;
        (*playlist_)->GetTrack((*playlist_)->GetCurrentIndex(), current);
        (*playlist_)
            ->GetTrack(repeatTitle ? (*playlist_)->GetCurrentIndex() : (*playlist_)->GetNextIndex(),
                       next);
        gapless = current.sourceKind == kSourceMp3 && next.sourceKind == kSourceMp3;
    }
    const SourceResult result = source->Open(plugins_, track.sourceKind, track.path, gapless,
                                             static_cast<double>(settings.thrGapless));
    if (result == SourceResult::Ok) {
        source->SetSlotRange(0, track.startFrame, track.endFrame);
        return true;
    }
    if (report)
        AppErrorManager().ReportError(ErrorText(result, track.path));
    return false;
}

// Starts the reader for the source OpenSlot left in loadSlot_. The slot's old reader is joined
// first, and only then are its buffers and queued blocks cleared and the stop event reset;
// resetting earlier could let the old reader miss its stop. On success loadSlot_ moves to the
// other slot; on failure it stays.
bool CThrAudioPlay::StartReader(bool ahead)
{
    const std::int32_t s = loadSlot_;
    StopReader(s);
    if (renderer_)
        renderer_->ClearSlotBuffers(s);
    std::shared_ptr<CDecodedDataQueue> queue = Queue();
    if (queue)
        queue->ClearSlot(s);
    // The flag is shared by both slots. Starting a read ahead clears it as well, which does no
    // harm because PlayTrack and Seek have finished WaitForData before they prepare the next
    // track.
    shared_->dataReady = 0;
    stopEvents_[s]->Reset();

    SlotReaderTask task;
    task.slot = s;
    task.source = slotSources_[s];
    task.queue = queue;
    task.stop = stopEvents_[s];
    task.shared = shared_;
    task.expandToRam = ExpandToRam();
    task.ahead = ahead;
    task.player = Commands();
    task.generation = generation_;
    task.meminfoPath = MemInfoPath();
    task.leadInSeconds = [] { return LeadInSecondsOfDevice(Toolkit().EngineSettings().device); };
    try {
        readerQueues_[s] = queue;
        readers_[s] = std::make_unique<std::thread>([task] { RunSlotReader(task); });
    } catch (const std::system_error&) {
        // std::thread throws system_error when the system cannot create a thread.
        return false;
    }
    loadSlot_ = 1 - s;
    return true;
}

// which is 0 for the track about to start and 1 for the one to follow it; slot says where its
// source lies. Without a source or a renderer nothing is prepared.
void CThrAudioPlay::PrepareRendererSlot(std::int32_t which, std::int32_t slot)
{
    const std::shared_ptr<CMusicDataAnalyze>& source = slotSources_[slot];
    if (!source || !renderer_)
        return;
    const WAVEFORMATEX f = source->Format();
    renderer_->PrepareSlot(f.nChannels, BlockAlignOrOne(f), source->GetJoinFlag() != 0, which,
                           static_cast<double>(f.nSamplesPerSec), source->GetDsdFlag() != 0);
}

std::uint32_t CThrAudioPlay::QueuedBlocksOfCurrentSlot()
{
    std::uint32_t count = 0;
    if (auto queue = Queue())
        queue->CountSlot(currentSlot_, count);
    return count;
}

// Sleeps until the reader reports or a stop or skip is waiting. False means only the waiting
// command ended the sleep, and the caller returns at once to let the pump run it.
bool CThrAudioPlay::WaitForData()
{
    // The request is only looked at, not taken: the pump runs it after the
    // requests the filter already holds, so that its rules decide what runs.
    // The readers wake this wait after they set the flag.
    Commands()->WaitUntil(IsCommand<cmd::Stop, cmd::Previous, cmd::Next>,
                          [this] { return shared_->dataReady.load() != 0; });
    return shared_->dataReady.load() != 0;
}

// --- handlers ----------------------------------------------------------------

void CThrAudioPlay::PlayTrack(std::int32_t index, bool user, bool force, bool backward)
{
    TkNotifyBeforePlay();
    // playState_ is 0 stopped, 1 playing, 2 paused. Asking for the paused track again resumes it
    // instead of restarting. Next, Previous and TrackEnded set the state to 1 before calling here,
    // so a skip that lands on the same track does restart it.
    if (!force && playState_ == 2 && index == requestedTrack_) {
        playState_ = renderer_->TogglePause();
        ReportPause(true);
        return;
    }
    TkNotifyPlayTime(0, static_cast<std::int32_t>((*playlist_)->SecondsBefore()));
    StopAll();
    // Only after the readers are stopped: one of them reading ahead would
    // take the lead-in for the track it prepares.
    LeadInPending() = true;
    requestedTrack_ = index;
    // Next and Previous have already moved the position to index, so a user's skip keeps the
    // shuffled order; PlayFrom makes a new one only for a track picked elsewhere.
    if (user)
        (*playlist_)->PlayFrom(index);
    else
        (*playlist_)->FindInOrder(index);
    if (index < 0 || index >= (*playlist_)->GetCount())
        return;

    TrackInfo track;
    (*playlist_)->GetTrack(index, track);
    if (track.unplayable) {
        // With every track flagged, skipping would circle forever under repeat, and a repeated
        // title has nothing else to go to, so both cases end playback.
        if ((*playlist_)->AllUnplayable() || repeatMode_ == 1) {
            EndPlayback();
        } else {
            ReportTrackTitle(track, user);
            PostSkip(backward);
        }
        return;
    }
    if (ExpandToRam()) {
        const std::u16string device = Toolkit().EngineSettings().device;
        // Checked before any reading starts, so a missing device is reported without first loading
        // a track into memory. The stop carries the generation StopAll just made and is therefore
        // still current when handled.
        if (!ProbeOutputDevice(device)) {
            AppErrorManager().ReportError(DeviceUnavailableText(device));
            Post(cmd::Stop{cmd::StopBy::Player, generation_});
            return;
        }
    }
    if (!OpenSlot(index, true)) {
        (*playlist_)->MarkUnplayable(index);
        ReportStopped();
        if ((*playlist_)->GetPosition() + 1 == (*playlist_)->GetCount())
            EndPlayback();
        else
            PostSkip(backward);
        return;
    }
    // Read before StartReader, which switches loadSlot_ to the other slot.
    const std::int32_t join = slotSources_[loadSlot_]->GetJoinFlag();
    if (StartReader()) {
        playState_ = 1;
        ReportPlaying(index, user);
        PrepareRendererSlot(0, currentSlot_);
        if (!WaitForData())
            return;
        // The ready flag can be set with nothing queued, as when the range holds no data, so the
        // blocks themselves are counted before output starts.
        if (QueuedBlocksOfCurrentSlot() == 0) {
            EndPlayback();
            return;
        }
        const WAVEFORMATEX f = slotSources_[currentSlot_]->Format();
        if (renderer_->StartOutput(f.wBitsPerSample, false,
                                   static_cast<double>(f.nSamplesPerSec)) == -1) {
            (*playlist_)->MarkUnplayable(index);
            ReportTrackTitle(track, user);
        }
    }
    PrepareNextTrack(PrepareVariant::Play, join);
}

void CThrAudioPlay::PrepareNextTrack(PrepareVariant variant, std::int32_t join)
{
    // On every way out the renderer learns that what follows a start is
    // decided; after a track end the end's handler tells it.
    struct Decided {
        // Null after a track end, because OnCommand already calls NextTrackDecided once for each
        // end and a second call would upset the renderer's count.
        CWaveDataPlay* renderer;
        ~Decided()
        {
            if (renderer)
                renderer->NextTrackDecided();
        }
    } decided{variant != PrepareVariant::Ended ? renderer_.get() : nullptr};
    // Repeating the title plays the same track next, joined to itself.
    const bool repeatTitle = repeatMode_ == 1;
    const std::int32_t n = (*playlist_)->GetCount();
    const std::int32_t next =
        repeatTitle ? (*playlist_)->GetCurrentIndex() : (*playlist_)->GetNextIndex();
    // Without repeat the last track of the order is the end: wrapping to the
    // first would let its start be heard before the stop.
    if (repeatMode_ == 0 && (*playlist_)->GetPosition() + 1 >= n)
        return;
    // While the current track still sounds, reading ahead only pays when the two can be joined: no
    // CD mode, a join flag on the current track, and two tracks, or one when the title repeats.
    // After a track end the join is already behind, so join is ignored and a valid next index is
    // enough.
    if (variant != PrepareVariant::Ended) {
        if (CdMode() || join == 0 || n < (repeatTitle ? 1 : 2) || next < 0 || next >= n)
            return;
    } else if (n < 1 || next < 0 || next >= n) {
        return;
    }
    TrackInfo nextTrack;
    (*playlist_)->GetTrack(next, nextTrack);
    if (nextTrack.unplayable)
        return;
    // Kept in a local because StartReader switches loadSlot_, while PrepareRendererSlot still
    // needs the slot just filled.
    const std::int32_t slot = loadSlot_;
    if (!OpenSlot(next, false)) {
        // Right after a start the failure is neither reported nor recorded, so the track is opened
        // again, with a report, when its turn comes. In the other cases the flag makes PlayTrack
        // skip it later without opening it.
        if (variant != PrepareVariant::Play)
            (*playlist_)->MarkUnplayable(next);
        return;
    }
    // Expand to RAM reads the next track while the current one plays, when
    // memory holds both; otherwise it starts afresh once the current one ends.
    if (ExpandToRam() && !FitsInMemoryNow(slotSources_[slot]->ByteCount()))
        return;
    if (variant == PrepareVariant::Ended) {
        if (StartReader(true))
            PrepareRendererSlot(1, slot);
        return;
    }
    if (slotSources_[slot]->GetJoinFlag() != 0 && StartReader(true))
        PrepareRendererSlot(1, slot);
}

// State 0 makes later seeks, list changes and track ends return early. Clearing the flags gives
// every track a new chance at the next start.
void CThrAudioPlay::Stop()
{
    playState_ = 0;
    StopAll();
    (*playlist_)->ClearUnplayable();
    ReportStopped();
}

void CThrAudioPlay::EndPlayback()
{
    Stop();
    TkNotifyListEnded();
}

void CThrAudioPlay::Pause()
{
    // TogglePause returns the resulting state, which is taken over as it is; anything but 1 or 2
    // is reported as stopped.
    const std::int32_t a = renderer_->TogglePause();
    playState_ = a;
    if (a == 2)
        ReportPause(false);
    else if (a == 1)
        ReportPause(true);
    else
        ReportStopped();
}

void CThrAudioPlay::Previous(bool user)
{
    playState_ = 1;
    const std::int32_t p = (*playlist_)->GetPosition();
    const std::int32_t n = (*playlist_)->GetCount();
    // With either repeat mode the position may leave the list and SetPosition wraps it: from place
    // 0 of 5, -1 becomes 4. Without repeat, going back from place 0 ends playback.
    if (n > 0 && (repeatMode_ != 0 || p - 1 >= 0)) {
        (*playlist_)->SetPosition(p - 1);
        PlayTrack((*playlist_)->GetCurrentIndex(), user, false, true);
    } else {
        EndPlayback();  // ran off the start of the list
    }
}

void CThrAudioPlay::Next(bool user)
{
    playState_ = 1;
    const std::int32_t p = (*playlist_)->GetPosition();
    const std::int32_t n = (*playlist_)->GetCount();
    // With 5 tracks at place 4, p + 1 is 5: without repeat playback ends, with repeat
    // SetPosition(5) wraps to 0. A skip past the end keeps the shuffled order; only TrackEnded
    // makes a new one there.
    if (n > 0 && (repeatMode_ != 0 || p + 1 < n)) {
        (*playlist_)->SetPosition(p + 1);
        PlayTrack((*playlist_)->GetCurrentIndex(), user, false, false);
    } else {
        EndPlayback();  // ran off the end of the list
    }
}

bool CThrAudioPlay::Joinable(const TrackInfo& ended, const TrackInfo& next) const
{
    // DSD of one rate joins whatever its container.
    return IsDsdType(ended.typeName) == IsDsdType(next.typeName) &&
           ended.format.nSamplesPerSec == next.format.nSamplesPerSec;
}

void CThrAudioPlay::ContinueIntoOtherSlot(std::int32_t index)
{
    if (CdMode())
        return;
    // The renderer is already playing the other slot, so only the bookkeeping follows. Example:
    // slot 0 sounds and slot 1 was read ahead, leaving loadSlot_ at 0; now slot 1 becomes current
    // and the next track is read into the vacated slot 0.
    currentSlot_ = 1 - currentSlot_;
    shared_->currentSlot = currentSlot_;
    ReportPlaying(index, false);
    PrepareNextTrack(PrepareVariant::Ended, 0);
}

// Decides what follows a finished track. When stopped is false the renderer has gone on into the
// prepared slot and the playlist position only has to catch up; otherwise the next track is
// started afresh through PlayTrack.
void CThrAudioPlay::TrackEnded(bool stopped, bool natural)
{
    if (playState_ == 0)
        return;
    playState_ = 1;
    CPlaylistCtrlImpl& list = playlist_->Impl();
    const std::int32_t p = list.GetPosition();
    const std::int32_t n = list.GetCount();
    const bool shuffle = list.GetShuffle();
    TrackInfo ended;
    TrackInfo next;
    list.GetTrack(list.GetCurrentIndex(), ended);
    // Read before the position moves, so it still names the follower of the ended track; the end
    // of this method compares against it.
    const std::int32_t preparedIndex = list.GetNextIndex();
    list.GetTrack(preparedIndex, next);

    if (repeatMode_ == 1) {
        list.SetPosition(p);
        // The renderer went on into the track's next round.
        if (!stopped && !CdMode()) {
            ContinueIntoOtherSlot(list.GetCurrentIndex());
            return;
        }
        PlayTrack(list.GetCurrentIndex(), false, false, false);
        return;
    }
    // Without shuffle the play order is the list order, so p + 1 serves both as place and as track
    // index. With 3 tracks, p = 2 gives 3 == n: playback stops and the position returns to the top
    // for the next start.
    if (repeatMode_ == 0 && !shuffle) {
        if (p + 1 == n) {
            Stop();
            list.SetPosition(0);
            TkNotifyListEnded();
            return;
        }
        if (natural && !Joinable(ended, next)) {
            PlayTrack(p + 1, false, false, false);
            return;
        }
        list.SetPosition(p + 1);
        if (stopped)
            PlayTrack(p + 1, false, false, false);
        else
            ContinueIntoOtherSlot(p + 1);
        return;
    }
    // Repeat the playlist, or shuffle without repeat.
    std::int32_t q = p + 1;
    if (shuffle && q == n) {
        if (repeatMode_ == 2) {
            // A new random order; when the renderer already went on into the
            // prepared track, that track leads the new order so it goes on
            // without a restart.
            list.SetShuffle(true, stopped ? -1 : preparedIndex);
            // Example: 4 tracks at place 3 give q = 4. With the prepared track leading the new
            // order, place 0 holds preparedIndex, so the comparison at the end finds them equal
            // and playback continues.
            q = 0;
        } else {
            Stop();
            list.SetShuffle(true, -1);
            list.SetPosition(0);
            TkNotifyListEnded();
            return;
        }
    }
    if (natural && !Joinable(ended, next)) {
        // The track at the next place (after a new order, its first place).
        const std::int32_t target = q == 0 && shuffle ? list.PlayOrder().front() : preparedIndex;
        PlayTrack(target, false, false, false);
        return;
    }
    // For an unshuffled repeating list q may equal n here; SetPosition wraps it to the first
    // place.
    list.SetPosition(q);
    const std::int32_t i = list.GetCurrentIndex();
    // Going on is right only if the track now at the position is the one in the other slot; a list
    // changed in between falls through to a fresh start.
    if (!stopped && i == preparedIndex)
        ContinueIntoOtherSlot(i);
    else
        PlayTrack(i, false, false, false);
}

// Restarts the current track's open source at a new offset. The playlist position and current slot
// stay, but the generation is raised, so an end or skip the old output posted cannot move on from
// the new spot.
void CThrAudioPlay::Seek(std::uint32_t seconds)
{
    if (playState_ == 0)
        return;
    renderer_->StopOutput(true);
    stopEvents_[0]->Set();
    stopEvents_[1]->Set();
    StopReader(0);
    StopReader(1);
    NewGeneration();
    if (auto queue = Queue())
        queue->Clear();
    const std::shared_ptr<CMusicDataAnalyze> source = slotSources_[currentSlot_];
    if (!source) {
        EndPlayback();
        return;
    }
    TrackInfo track;
    (*playlist_)->GetTrack((*playlist_)->GetCurrentIndex(), track);
    // The product is formed in 64 bits and capped, so a huge request stays a large offset instead
    // of wrapping round to one near the start of the track.
    const std::uint64_t offset = static_cast<std::uint64_t>(seconds) * kCdFramesPerSecond;
    source->SetSlotRange(static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, 0xFFFFFFFFu)),
                         track.startFrame, track.endFrame);
    renderer_->SeekTo(seconds);
    // Points the reader back at the sounding slot; StartReader then leaves loadSlot_ on the other
    // one, ready for PrepareNextTrack.
    loadSlot_ = currentSlot_;
    StartReader();
    const std::int32_t join = source->GetJoinFlag();
    PrepareRendererSlot(0, currentSlot_);
    if (!WaitForData())
        return;
    if (QueuedBlocksOfCurrentSlot() == 0) {
        EndPlayback();  // sought to the end: nothing is left to play
        return;
    }
    const WAVEFORMATEX f = source->Format();
    if (playState_ == 2) {
        renderer_->StartOutput(f.wBitsPerSample, true, static_cast<double>(f.nSamplesPerSec));
        renderer_->TogglePause();
    } else {
        renderer_->StartOutput(f.wBitsPerSample, false, static_cast<double>(f.nSamplesPerSec));
    }
    PrepareNextTrack(PrepareVariant::Seek, join);
}

// The track read ahead may no longer be the next one after an edit, so it is dropped and the
// follower is chosen again, while the current track plays on untouched.
void CThrAudioPlay::ListChanged()
{
    if (playState_ == 0)
        return;
    const std::int32_t a = 1 - currentSlot_;
    StopReader(a);
    std::uint32_t left = 0;
    if (auto queue = Queue()) {
        queue->ClearSlot(a);
        queue->CountSlot(a, left);
    }
    renderer_->SetDiscardRequest(a);
    // After a read ahead loadSlot_ already points at the sounding slot. With slot 0 current it
    // would be 0, and the new follower would replace the source being heard, so it is set back to
    // 1.
    loadSlot_ = a;
    if (left != 0) {
        // Expand to RAM keeps its blocks in the order they were read: what was
        // read ahead cannot be taken back. The current track then ends without
        // a join, and what follows starts afresh.
        if (const std::shared_ptr<CMusicDataAnalyze>& source = slotSources_[a]) {
            const WAVEFORMATEX f = source->Format();
            renderer_->PrepareSlot(f.nChannels, BlockAlignOrOne(f), false, 1,
                                   static_cast<double>(f.nSamplesPerSec),
                                   source->GetDsdFlag() != 0);
        }
        return;
    }
    // A missing source counts as no join: PrepareNextTrack then reads nothing but still tells the
    // renderer that the decision is made.
    const std::int32_t join =
        slotSources_[currentSlot_] ? slotSources_[currentSlot_]->GetJoinFlag() : 0;
    PrepareNextTrack(PrepareVariant::List, join);
}

// Moves output to the chosen device and replaces the queue, since RAM mode decides its allocator
// and capacity. Tracks can be flagged because the former device refused their format, so the flags
// are cleared for another try.
void CThrAudioPlay::OutputSettingsChanged()
{
    const TkEngineSettings settings = Toolkit().EngineSettings();
    renderer_->ReopenDevice(-1, settings.device);
    queueCapacity_ = settings.ramMode != 0 ? 0 : 8;
    (*playlist_)->ClearUnplayable();
    CreateQueue();
}

}  // namespace velmar
