#include "output/CWaveDataPlay.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "core/AppErrorManager.h"
#include "core/ErrorTexts.h"
#include "core/TkCallback.h"
#include "output/AsioDevice.h"
#include "output/AsioSampleSize.h"
#include "output/DopIdleFill.h"
#include "platform/CSingleLock.h"
#include "platform/Clock.h"
#include "platform/PageMemory.h"
#include "platform/ThreadPriority.h"

namespace velmar {
namespace {

// The driver calls plain functions; there is one renderer per process.
std::atomic<CWaveDataPlay*> g_renderer{nullptr};

constexpr std::size_t kPoolKeep = 32;
constexpr std::u16string_view kBridgePrefix = u"WASAPI: ";

void FreeChunks(std::vector<std::uint8_t*>& blocks)
{
    for (std::uint8_t* block : blocks)
        PageFree(block, CWaveDataPlay::kChunkBytes);
    blocks.clear();
}

}  // namespace

CWaveDataPlay::CWaveDataPlay(WaveDataPlayLinks links) : links_(std::move(links))
{
    callbacks_.bufferSwitch = &CWaveDataPlay::BufferSwitchThunk;
    callbacks_.sampleRateDidChange = &AsioHostSampleRateDidChange;
    callbacks_.asioMessage = &CWaveDataPlay::HostMessageThunk;
    callbacks_.bufferSwitchTimeInfo = &CWaveDataPlay::BufferSwitchTimeInfoThunk;
    openRate_ = -1;
    g_renderer.store(this);
}

CWaveDataPlay::~CWaveDataPlay()
{
    StopOutput(false);
    CloseDevice();
    DrainPool();
    CWaveDataPlay* self = this;
    g_renderer.compare_exchange_strong(self, nullptr);
}

AsioLong CWaveDataPlay::HostMessageThunk(AsioLong selector, AsioLong value, void* message,
                                         double* opt)
{
    if (selector == kAsioSelectorSupported && value == kVelmarNextHalfReady)
        return 1;
    if (selector == kVelmarNextHalfReady) {
        CWaveDataPlay* renderer = g_renderer.load();
        return renderer ? renderer->AnswerNextHalfReady(
                              value, static_cast<const VelmarDataWaiter*>(message))
                        : 1;
    }
    return AsioMessageThunk(selector, value, message, opt);
}

void CWaveDataPlay::BufferSwitchThunk(AsioLong index, ASIOBool directProcess)
{
    // The plain callback carries no time record: make the one the other form gets.
    ASIOTime time{};
    if (ASIOGetSamplePosition(&time.timeInfo.samplePosition, &time.timeInfo.systemTime) == ASE_OK)
        time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
    BufferSwitchTimeInfoThunk(&time, index, directProcess);
}

ASIOTime* CWaveDataPlay::BufferSwitchTimeInfoThunk(ASIOTime* params, AsioLong index, ASIOBool)
{
    if (CWaveDataPlay* renderer = g_renderer.load())
        renderer->BufferSwitch(index);
    return params;
}

TkEngineSettings CWaveDataPlay::Settings()
{
    return links_.settings ? links_.settings() : TkEngineSettings{};
}

void CWaveDataPlay::PostStop()
{
    links_.post(cmd::Stop{cmd::StopBy::Renderer, generation_.load()});
}

void CWaveDataPlay::PostTrackEnded(bool stopped, bool natural)
{
    if (links_.playerDecidesNext)
        decisionsAsked_.fetch_add(1);
    links_.post(cmd::TrackEnded{stopped, natural, generation_.load()});
}

void CWaveDataPlay::ReportText(const std::u16string& text)
{
    if (links_.errors)
        links_.errors->ReportError(text);
    else
        AppErrorManager().ReportError(text);
}

WordMode CWaveDataPlay::SlotMode(int slot) const
{
    return WordModeFor(slotDsd_[slot].load(), transport_.load());
}

double CWaveDataPlay::OpenRate()
{
    CSingleLock<CCriticalSection> guard(lock_);
    return openRate_;
}

std::size_t CWaveDataPlay::QueuedChunks(int slot)
{
    std::lock_guard guard(queueLock_);
    const int last = std::max(1, feederOutputs_.load()) - 1;
    return queues_[slot & 1][last].chunks.size();
}

// ---- slots -----------------------------------------------------------------

std::int32_t CWaveDataPlay::PrepareSlot(std::uint32_t channels, std::uint32_t blockAlign, bool join,
                                        int which, double rate, bool dsd)
{
    const int transport = NormalisedTransport(Settings().decodeMode);
    CSingleLock<CCriticalSection> guard(lock_);
    const int slot = which == 0 ? currentSlot_.load() : currentSlot_.load() ^ 1;
    Slot& s = slots_[slot];
    s.channels = channels;
    s.blockAlign = blockAlign == 0 ? 1 : blockAlign;
    s.join = join;
    s.dsd = dsd;
    slotDsd_[slot].store(dsd);
    s.deviceRate = DeviceRateFor(rate, WordModeFor(dsd, transport));
    s.active.fill(true);
    s.countdown = 0;
    s.endKind = 0;
    std::vector<std::uint8_t*> freed;
    {
        std::lock_guard queueGuard(queueLock_);
        for (ChannelQueue& q : queues_[slot]) {
            if (q.hasBegun && q.begun.data)
                freed.push_back(q.begun.data);
            q.begun = {};
            q.hasBegun = false;
            q.readPos = 0;
        }
    }
    guard.Unlock();
    FreeChunks(freed);
    NotifyDataArrived();  // the slot may now join where the current one ends
    return 0;
}

void CWaveDataPlay::ClearSlotLocked(int slot, std::vector<std::uint8_t*>& freed)
{
    for (ChannelQueue& q : queues_[slot & 1]) {
        if (q.hasBegun && q.begun.data)
            freed.push_back(q.begun.data);
        for (const Chunk& chunk : q.chunks) {
            if (chunk.data)
                freed.push_back(chunk.data);
        }
        q.chunks.clear();
        q.begun = {};
        q.hasBegun = false;
        q.readPos = 0;
    }
}

void CWaveDataPlay::ClearSlotBuffers(int slot)
{
    std::vector<std::uint8_t*> freed;
    {
        std::lock_guard guard(queueLock_);
        ClearSlotLocked(slot, freed);
    }
    FreeChunks(freed);
    feederWake_.Set();  // it may wait for the room just made
}

void CWaveDataPlay::SetDiscardRequest(int slot)
{
    discard_[slot & 1].store(true);
    feederWake_.Set();
}

bool CWaveDataPlay::CanJoin(int other)
{
    const Slot& s = slots_[other];
    const bool native = s.dsd && dsdNative_.load();
    // A slot whose data have ended (or were dropped) holds no track until it
    // is prepared again.
    const bool prepared = std::any_of(s.active.begin(), s.active.end(), [](bool a) { return a; });
    return prepared && s.join && s.deviceRate == openRate_ && native == openNative_;
}

// ---- chunks ----------------------------------------------------------------

CWaveDataPlay::Chunk CWaveDataPlay::NewChunk(std::uint8_t silence)
{
    Chunk chunk;
    std::vector<std::uint8_t*> excess;
    {
        std::lock_guard guard(queueLock_);
        if (!pool_.empty()) {
            chunk.data = pool_.back();
            pool_.pop_back();
        }
        while (pool_.size() > kPoolKeep) {
            excess.push_back(pool_.back());
            pool_.pop_back();
        }
    }
    FreeChunks(excess);
    if (chunk.data) {
        std::memset(chunk.data, silence, kChunkBytes);
    } else {
        chunk.data = static_cast<std::uint8_t*>(PageAlloc(kChunkBytes));
        if (chunk.data && silence != 0)
            std::memset(chunk.data, silence, kChunkBytes);
    }
    return chunk;
}

bool CWaveDataPlay::FeederRoomLocked(int outputs)
{
    if (roomWanted_ < 0)
        return false;
    for (int c = 0; c < outputs; ++c) {
        if (queues_[roomWanted_][c].chunks.size() + kRefillChunks > queueLimit_.load())
            return false;
    }
    roomWanted_ = -1;
    return true;
}

void CWaveDataPlay::DrainPool()
{
    std::vector<std::uint8_t*> freed;
    {
        std::lock_guard guard(queueLock_);
        freed.assign(pool_.begin(), pool_.end());
        pool_.clear();
    }
    FreeChunks(freed);
}

// ---- feeder ----------------------------------------------------------------

void CWaveDataPlay::FeederBody(int startSlot, int outputs, int transport)
{
    RaiseCurrentThreadPriority();
    CBlockBuffer work;
    work.Reserve(kWorkBufferBytes);                  // Pop grows it when this fails
    std::vector<std::uint8_t> scratch(kChunkBytes);  // stands in for a chunk that could not be had

    int feed = startSlot;
    bool feedTaken = false;  // whether the feed slot has had a block since it became the feed slot
    ClearSlotBuffers(feed);
    std::array<Chunk, kMaxChannels> filling{};
    std::array<std::uint8_t*, kMaxChannels> out{};
    std::uint32_t fill = 0;
    DopPhase phase;

    auto release = [&] {
        std::lock_guard guard(queueLock_);
        for (Chunk& chunk : filling) {
            if (chunk.data)
                pool_.push_back(chunk.data);
            chunk = {};
        }
    };
    auto fresh = [&] {
        release();
        const std::uint8_t silence = SilenceByte(WordModeFor(slotDsd_[feed].load(), transport));
        for (int c = 0; c < outputs; ++c)
            filling[c] = NewChunk(silence);
        fill = 0;
    };
    // Hands the filled chunks of every channel to the slot's queues at once,
    // so the channels stay aligned. False when the stop event ended the wait.
    auto flush = [&](int slot, bool endMark) {
        for (;;) {
            if (discard_[slot].load()) {
                release();
                return true;
            }
            bool room = true;
            {
                std::lock_guard guard(queueLock_);
                for (int c = 0; c < outputs; ++c)
                    room = room && queues_[slot][c].chunks.size() < queueLimit_.load();
                // Published under the lock the buffer switch takes, so no
                // room it makes is missed.
                roomWanted_ = room ? -1 : slot;
            }
            if (room)
                break;
            feederWake_.Wait();
            if (stopEvent_.IsSet())
                return false;
        }
        bool startable;
        {
            std::lock_guard guard(queueLock_);
            for (int c = 0; c < outputs; ++c) {
                // A chunk without memory still takes its place, as silence.
                if (filling[c].data || fill > 0)
                    queues_[slot][c].chunks.push_back({filling[c].data, fill});
                if (endMark)
                    queues_[slot][c].chunks.push_back({});
                filling[c] = {};
            }
            startable = endMark || queues_[slot][outputs - 1].chunks.size() >= startChunks_.load();
        }
        dataReady_.store(true);
        NotifyDataArrived();
        if (startable)
            firstData_.Set();
        return true;
    };

    // DSD to PCM: the filters run on from block to block and from one track
    // into the next, so joined tracks continue without a seam. False when the
    // stop event ended a wait.
    CDsdToPcmKernel dsdToPcm;
    std::array<std::vector<std::int32_t>, CDsdToPcmKernel::kMaxChannels> converted;
    auto convertDsd = [&](const BlockView& view, std::uint32_t wordRate) {
        const double dsdRate = double(wordRate) * 32;
        if (!dsdToPcm.Configured() || dsdToPcm.DsdRate() != dsdRate ||
            dsdToPcm.Channels() != view.channels) {
            // A stream it cannot convert was refused at the start; left
            // over blocks of one give nothing rather than noise.
            if (!dsdToPcm.Configure(dsdRate, CDsdToPcmKernel::PcmRateFor(dsdRate), view.channels))
                return true;
        }
        constexpr std::size_t kFramesPerStep = 8192;
        const std::size_t frameBytes = std::size_t{view.channels} * CDsdToPcmKernel::kGroupBytes;
        const std::size_t frames = BlockFrames(view);
        std::array<std::int32_t*, CDsdToPcmKernel::kMaxChannels> words{};
        for (std::size_t first = 0; first < frames; first += kFramesPerStep) {
            const std::size_t count = std::min(kFramesPerStep, frames - first);
            for (std::uint32_t c = 0; c < view.channels; ++c) {
                converted[c].resize(dsdToPcm.MaxOutput(count));
                words[c] = converted[c].data();
            }
            const std::size_t n =
                dsdToPcm.Convert(view.data.subspan(first * frameBytes, count * frameBytes),
                                 std::span(words.data(), view.channels));
            std::size_t t = 0;
            while (t < n) {
                const std::size_t k = std::min<std::size_t>(n - t, (kChunkBytes - fill) / 4);
                for (int c = 0; c < outputs; ++c) {
                    std::uint8_t* dst = (filling[c].data ? filling[c].data : scratch.data()) + fill;
                    const int source = SourceChannelFor(c, static_cast<int>(view.channels));
                    if (source >= 0)
                        std::memcpy(dst, converted[std::size_t(source)].data() + t, k * 4);
                    else
                        std::memset(dst, 0, k * 4);
                }
                fill += static_cast<std::uint32_t>(k * 4);
                t += k;
                if (fill == kChunkBytes) {
                    if (!flush(feed, false))
                        return false;
                    fresh();
                }
            }
        }
        return true;
    };

    fresh();
    while (!stopEvent_.IsSet()) {
        DecodedBlock block{};
        block.slot = feed;
        const QueueResult result = links_.pop ? links_.pop(block, work) : QueueResult::NoQueue;
        if (result != QueueResult::Done) {
            for (int s = 0; s < 2; ++s) {
                if (!discard_[s].exchange(false))
                    continue;
                ClearSlotBuffers(s);
                // A slot in the middle of its track goes on; a feed slot that
                // has taken nothing yet gives way to the slot that refills.
                if (s == feed || !feedTaken) {
                    feed = s;
                    feedTaken = false;
                    dsdToPcm.Reset();  // what follows does not continue what was dropped
                    fresh();
                }
            }
            // A push, a discard request or the stop wakes it; the queue is
            // asked again first, so a wake that came meanwhile is not lost.
            feederWake_.Wait();
            continue;
        }
        if (block.bytes == 0 || block.data == nullptr) {
            if (!flush(feed, true))
                break;
            feed ^= 1;
            feedTaken = false;
            fresh();
            continue;
        }
        feedTaken = true;
        const BlockView view{{static_cast<const std::uint8_t*>(block.data), block.bytes},
                             block.sampleFormat,
                             block.channels};
        // The block says what it holds: the next track's blocks may come
        // before the player has prepared its slot.
        const WordMode mode = WordModeFor(FormatIsDsd(block.sampleFormat), transport);
        if (mode == WordMode::DsdToPcm) {
            if (!convertDsd(view, block.rate))
                break;
            continue;
        }
        dsdToPcm.Reset();  // PCM between: a later DSD track starts from silence
        const std::size_t times = BlockWordTimes(view, mode);
        std::size_t t = 0;
        bool stopped = false;
        while (t < times) {
            const std::size_t n = std::min<std::size_t>(times - t, (kChunkBytes - fill) / 4);
            for (int c = 0; c < outputs; ++c)
                out[c] = (filling[c].data ? filling[c].data : scratch.data()) + fill;
            ConvertWordTimes(view, mode, t, n, std::span(out.data(), std::size_t(outputs)), phase);
            fill += static_cast<std::uint32_t>(n * 4);
            t += n;
            if (fill == kChunkBytes) {
                if (!flush(feed, false)) {
                    stopped = true;
                    break;
                }
                fresh();
            }
        }
        if (stopped)
            break;
    }
    release();
    dataReady_.store(true);
    NotifyDataArrived();
    firstData_.Set();
}

void CWaveDataPlay::StopFeeder()
{
    if (!feeder_.joinable())
        return;
    stopEvent_.Set();
    feederWake_.Set();
    feeder_.join();
    stopEvent_.Reset();
}

// ---- buffer switch -----------------------------------------------------------

AsioLong CWaveDataPlay::AsioMessageThunk(AsioLong selector, AsioLong value, void* message,
                                         double* opt)
{
    if (selector == kAsioResetRequest) {
        if (CWaveDataPlay* renderer = g_renderer.load())
            renderer->OnDeviceLost();
    }
    return AsioHostMessage(selector, value, message, opt);
}

void CWaveDataPlay::OnDeviceLost()
{
    if (!running_.load() || deviceLost_.exchange(true))
        return;
    ReportText(DeviceStoppedText(Settings().device));
    PostStop();
}

void CWaveDataPlay::RaiseWatchdog()
{
    std::int32_t value = watchdog_.load();
    for (int i = 0; i < 100 && value < kWatchdogSwitch; ++i) {
        if (watchdog_.compare_exchange_weak(value, kWatchdogSwitch))
            break;
    }
}

void CWaveDataPlay::FillDopTails(int half, std::size_t frames,
                                 const std::array<std::size_t, kMaxChannels>& filled)
{
    // Before the first word of a start the device keeps its plain silence.
    if (!dopRun_ && std::all_of(filled.begin(), filled.end(), [](std::size_t n) { return n == 0; }))
        return;
    dopRun_ = true;
    bool next = dopNextSecond_;
    for (int c = 0; c < device_.OutputChannels(); ++c) {
        const ASIOSampleType type = device_.ChannelInfo(c).type;
        auto* buffer = static_cast<std::uint8_t*>(device_.BufferInfo(c).buffers[half]);
        if (buffer == nullptr || !CarriesData(type))
            continue;
        next = FillDopIdle({buffer, AsioBufferHalfBytes(type, frames)}, filled[std::size_t(c)],
                           dopNextSecond_);
    }
    dopNextSecond_ = next;
}

void CWaveDataPlay::BufferSwitch(AsioLong index)
{
    RaiseWatchdog();
    lastSwitch_.store(timeGetTime());

    CSingleLock<CCriticalSection> guard(lock_);
    if (!deviceOpen_)
        return;
    const int outputs = device_.OutputChannels();
    const std::size_t frames = static_cast<std::size_t>(device_.BufferFrames());
    const int half = index != 0 ? 1 : 0;
    const int cur = currentSlot_.load();
    const int other = cur ^ 1;
    const std::uint8_t silence = SilenceByte(SlotMode(cur));
    const bool joinable = CanJoin(other);
    bool slotEnded = false;
    bool joined = false;
    bool joinedEnded = false;
    bool wakeFeeder = false;
    {
        std::lock_guard queueGuard(queueLock_);
        // A channel whose queue ran dry holds back the others for this buffer.
        std::array<bool, 2> dry{};
        for (int c = 0; c < outputs; ++c) {
            if (!CarriesData(device_.ChannelInfo(c).type))
                continue;
            for (int s = 0; s < 2; ++s)
                dry[s] = dry[s] || queues_[s][c].chunks.empty();
        }
        const int counting = outputs - 1;
        std::array<std::size_t, kMaxChannels> filled{};  // data bytes per channel buffer
        for (int c = 0; c < outputs; ++c) {
            const ASIOSampleType type = device_.ChannelInfo(c).type;
            auto* buffer = static_cast<std::uint8_t*>(device_.BufferInfo(c).buffers[half]);
            const std::size_t bytes = AsioBufferHalfBytes(type, frames);
            if (buffer == nullptr || bytes == 0)
                continue;
            if (!CarriesData(type)) {
                std::memset(buffer, 0, bytes);
                continue;
            }
            std::memset(buffer, silence, bytes);
            if (slots_[cur].countdown != 0)
                continue;
            int s = cur;
            std::size_t offset = 0;
            while (offset < bytes) {
                ChannelQueue& q = queues_[s][c];
                if (q.hasBegun) {
                    const std::uint32_t left = q.begun.bytes - std::min(q.readPos, q.begun.bytes);
                    const std::size_t n = std::min<std::size_t>(bytes - offset, left);
                    if (n > 0 && q.begun.data)
                        std::memcpy(buffer + offset, q.begun.data + q.readPos, n);
                    q.readPos += static_cast<std::uint32_t>(n);
                    offset += n;
                    if (c == counting)
                        samplesPlayed_.fetch_add(AsioSamplesOfBytes(type, n));
                    if (q.readPos >= q.begun.bytes) {
                        if (q.begun.data)
                            pool_.push_back(q.begun.data);
                        q.begun = {};
                        q.hasBegun = false;
                        q.readPos = 0;
                    }
                    continue;
                }
                if (dry[s] || q.chunks.empty())
                    break;
                const Chunk next = q.chunks.front();
                q.chunks.pop_front();
                if (next.data == nullptr && next.bytes == 0) {
                    if (s != cur) {
                        // The joined track ended in the same half: there is
                        // no third slot to go on into, so it ends as a stop.
                        if (c == counting)
                            joinedEnded = true;
                        break;
                    }
                    if (c == counting)
                        slotEnded = true;
                    // Only into data that are there: a join into an empty
                    // queue would leave a hole inside a gapless stream.
                    if (joinable && !dry[other]) {
                        s = other;
                        if (c == counting) {
                            samplesPlayed_.store(0);
                            joined = true;
                        }
                        continue;
                    }
                    break;
                }
                q.begun = next;
                q.hasBegun = true;
                q.readPos = 0;
            }
            filled[std::size_t(c)] = offset;
        }
        if (SlotMode(joined ? other : cur) == WordMode::DsdOverPcm)
            FillDopTails(half, frames, filled);
        // What may follow an end mark belongs to no track.
        for (int s = 0; s < 2; ++s) {
            if (!(s == cur ? slotEnded : joinedEnded))
                continue;
            for (ChannelQueue& q : queues_[s]) {
                for (const Chunk& chunk : q.chunks) {
                    if (chunk.data)
                        pool_.push_back(chunk.data);
                }
                q.chunks.clear();
            }
        }
        wakeFeeder = FeederRoomLocked(outputs);
    }
    if (wakeFeeder)
        feederWake_.Set();

    if (device_.TakesOutputReady())
        ASIOOutputReady();

    // A stop waits until the device's queue beyond the two halves has played
    // out. The count starts in this switch, which wrote the last data: a
    // queue of n halves has played it after n more switches.
    const AsioLong bufferFrames = std::max<AsioLong>(1, device_.BufferFrames());
    const AsioLong latency = device_.OutputLatency();
    const int stopCountdown = std::max<int>(
        device_.TakesOutputReady() ? 1 : 2,
        latency > bufferFrames ? static_cast<int>((latency + bufferFrames - 1) / bufferFrames) + 1
                               : 0);
    if (slotEnded) {
        Slot& ended = slots_[cur];
        ended.active.fill(false);
        if (joined) {
            currentSlot_.store(other);
            ended.countdown = 1;
            ended.endKind = 0;
        } else {
            ended.countdown = stopCountdown;
            ended.endKind = 1;
        }
    }
    if (joinedEnded) {
        Slot& ended = slots_[other];
        ended.active.fill(false);
        ended.countdown = stopCountdown;
        ended.endKind = 1;
    }
    // The slot that played first reports first: the player must go on into
    // the joined track before it hears that this one ended too.
    for (const int k : {cur, other}) {
        Slot& s = slots_[k];
        if (s.countdown == 0)
            continue;
        if (--s.countdown == 0) {
            if (s.endKind == 1)
                samplesPlayed_.store(0);
            PostTrackEnded(s.endKind == 1, true);
        }
    }
    KickTimerOnNewSecond();
}

// ---- timer -----------------------------------------------------------------

void CWaveDataPlay::KickTimerOnNewSecond()
{
    const double rate = requestedRate_.load();
    if (rate <= 0)
        return;
    const auto second =
        static_cast<std::uint64_t>(static_cast<double>(samplesPlayed_.load()) / rate);
    if (std::exchange(switchSecond_, second) != second)
        timer_.Kick();
}

void CWaveDataPlay::StartTimer()
{
    watchdog_.store(kWatchdogStart);
    deviceLost_.store(false);
    lastHms_.store(0xFFFFFFFFu);
    lastTick_.store(timeGetTime());
    timer_.Start(kTimerWakeMs, [this] { OnTimer(); });
}

void CWaveDataPlay::OnTimer()
{
    // Only the timer thread runs this: the ticks due since the last count.
    const std::uint32_t now = timeGetTime();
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
        if (watchdog_.compare_exchange_weak(value, lowered)) {
            runOut = lowered == 0;
            break;
        }
    }
    if (runOut) {
        OnDeviceLost();  // the driver has not called for about a second
        return;
    }
    double rate = requestedRate_.load();
    if (rate == 0)
        rate = 1;
    const auto seconds =
        static_cast<std::uint64_t>(static_cast<double>(samplesPlayed_.load()) / rate);
    const std::uint32_t hms = static_cast<std::uint32_t>(
        ((seconds / 3600) << 16) | (((seconds / 60) % 60) << 8) | (seconds % 60));
    if (lastHms_.exchange(hms) != hms)
        ReportTime(static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, 0xFFFFFFFFu)));
}

void CWaveDataPlay::ReportTime(std::uint32_t seconds)
{
    if (links_.callback == nullptr)
        return;
    const std::uint32_t track = std::min(seconds, trackSeconds_.load());
    const std::uint32_t before = links_.secondsBefore ? links_.secondsBefore() : 0;
    links_.callback->OnPlayTime(static_cast<std::int32_t>(track),
                                static_cast<std::int32_t>(before + track));
}

void CWaveDataPlay::ReportElapsedTime()
{
    CSingleLock<CCriticalSection> guard(lock_);
    const double rate = requestedRate_.load();
    if (!running_.load() || rate == 0)
        return;
    ReportTime(static_cast<std::uint32_t>(static_cast<double>(samplesPlayed_.load()) / rate));
}

std::int32_t CWaveDataPlay::SeekTo(std::uint32_t seconds)
{
    CSingleLock<CCriticalSection> guard(lock_);
    const double rate = requestedRate_.load();
    if (rate == 0)
        return -1;
    ClearSlotBuffers(currentSlot_.load());
    samplesPlayed_.store(static_cast<std::uint64_t>(rate) * seconds);
    ReportTime(seconds);
    slots_[0].join = false;
    slots_[1].join = false;
    return 0;
}

// ---- device ----------------------------------------------------------------

bool CWaveDataPlay::IsBridgeDevice(const std::u16string& name)
{
    if (name.starts_with(kBridgePrefix))
        return true;
    CSingleLock<CCriticalSection> guard(lock_);
    return deviceOpen_ && ASIOBridgeInUse();
}

std::int32_t CWaveDataPlay::ReopenDevice(int transport, std::u16string_view deviceName)
{
    {
        // The buffer switch leaves the device alone from here on.
        CSingleLock<CCriticalSection> guard(lock_);
        deviceOpen_ = false;
        openRate_ = 0;
    }
    double rate = requestedRate_.load();
    if (rate <= 0)
        rate = 44100;  // nothing asked for yet: the device still opens
    const int result = device_.Open(deviceName, rate, transport, &callbacks_, Settings().bufferMs);
    CSingleLock<CCriticalSection> guard(lock_);
    openNative_ = device_.Transport() == 1;
    if (result == CAsioOutputDevice::kOpened) {
        deviceOpen_ = true;
        openRate_ = device_.OpenRate();
        feederOutputs_.store(device_.OutputChannels());
    }
    return result;
}

void CWaveDataPlay::CloseDevice()
{
    if (running_.load() || feeder_.joinable()) {
        StopOutput(false);
        return;
    }
    {
        CSingleLock<CCriticalSection> guard(lock_);
        deviceOpen_ = false;
        openRate_ = 0;
    }
    device_.Close();
}

int CWaveDataPlay::OpenForStart(bool native, double scaledRate, const std::u16string& name)
{
    requestedRate_.store(scaledRate);
    const int result = ReopenDevice(native ? 1 : 0, name);
    if (result == CAsioOutputDevice::kRateRefused) {
        ReportText(UnsupportedFormatText(name, native, scaledRate));
        PostTrackEnded(true, false);
        return -1;
    }
    if (result != 0) {
        ReportText(DeviceUnavailableText(name));
        PostStop();
    }
    return result;
}

void CWaveDataPlay::Prefill()
{
    CSingleLock<CCriticalSection> guard(lock_);
    if (!deviceOpen_)
        return;
    const int cur = currentSlot_.load();
    const std::uint8_t silence = SilenceByte(SlotMode(cur));
    const auto frames = static_cast<std::size_t>(device_.BufferFrames());
    for (int c = 0; c < device_.OutputChannels(); ++c) {
        const ASIOSampleType type = device_.ChannelInfo(c).type;
        const bool data = CarriesData(type);
        if (data && !slots_[cur].active[c])
            break;
        const std::size_t bytes = AsioBufferHalfBytes(type, frames);
        for (void* half : device_.BufferInfo(c).buffers) {
            if (half != nullptr && bytes > 0)
                std::memset(half, data ? silence : 0, bytes);
        }
    }
}

int CWaveDataPlay::StartDriver(bool native, double scaledRate, const std::u16string& name)
{
    for (int tries = 0;; ++tries) {
        const ASIOError result = ASIOStart();
        if (result == ASE_OK)
            return 0;
        if (result == ASE_NotPresent && tries < 2) {
            if (OpenForStart(native, scaledRate, name) != 0)
                return -1;  // reported and posted there
            Prefill();
            continue;
        }
        if (result != ASE_NotPresent)
            ReportText(DeviceErrorText(result));
        {
            CSingleLock<CCriticalSection> guard(lock_);
            openRate_ = 0;
        }
        PostTrackEnded(true, false);
        return -1;
    }
}

// ---- starting and stopping -------------------------------------------------

std::int32_t CWaveDataPlay::StartOutput(std::uint32_t bitsPerSample, bool prepareOnly, double rate)
{
    if (running_.load())
        StopOutput(false);
    StopFeeder();  // a feeder left from a failed start

    const TkEngineSettings settings = Settings();
    const int transport = NormalisedTransport(settings.decodeMode);
    const bool nativeTransport = transport == kTransportDsdNative;
    dsdNative_.store(nativeTransport);
    transport_.store(transport);
    const int cur = currentSlot_.load();
    const bool dsd = slotDsd_[cur].load();
    const bool native = dsd && nativeTransport;
    const bool toPcm = dsd && transport == kTransportDsdToPcm;
    const double scaled = DeviceRateFor(rate, WordModeFor(dsd, transport));
    const std::u16string& name = settings.device;

    std::uint32_t channels;
    {
        CSingleLock<CCriticalSection> guard(lock_);
        channels = slots_[cur].channels;
    }
    // Converted DSD goes anywhere PCM goes; DSD it cannot convert is refused
    // as a device would refuse it.
    if (toPcm && (scaled == 0 || channels == 0 || channels > CDsdToPcmKernel::kMaxChannels)) {
        ReportText(UnsupportedFormatText(name, true, rate * 32));
        PostTrackEnded(true, false);
        return -1;
    }
    if (dsd && !toPcm && IsBridgeDevice(name)) {
        ReportText(UnsupportedFormatText(name, true, rate * 32));
        PostTrackEnded(true, false);
        return -1;
    }
    if (bitsPerSample < 16) {
        ReportText(UnsupportedFormatText(name, false, scaled));
        PostTrackEnded(true, false);
        return -1;
    }
    // The bits the device must carry without loss (DoP words fill 24). An
    // open device that cannot carry them is opened again, so that it refuses.
    const int sourceBits = native ? 0 : dsd ? 24 : static_cast<int>(bitsPerSample);
    device_.SetSourceBits(sourceBits);
    const bool carries = device_.CarriesSourceBits(sourceBits);
    bool reopen;
    {
        CSingleLock<CCriticalSection> guard(lock_);
        reopen = !deviceOpen_ || settings.ramMode != 0 || openRate_ != scaled ||
                 openNative_ != native || !carries;
    }
    if (reopen) {
        const int result = OpenForStart(native, scaled, name);
        if (result != 0)
            return result;
    }
    requestedRate_.store(scaled);

    stopEvent_.Reset();
    feederWake_.Reset();
    if (device_.OutputChannels() > 0) {
        const ASIOSampleType type = device_.ChannelInfo(device_.OutputChannels() - 1).type;
        // A driver that fills its whole queue at the start (ALSA) should find
        // that much converted, not a gap after the first chunk.
        const std::size_t ahead = AsioBufferHalfBytes(
            type,
            std::size_t(std::max<AsioLong>(0, device_.OutputLatency()) + device_.BufferFrames()));
        const std::size_t start =
            std::clamp<std::size_t>(ahead / kChunkBytes + 1, 1, kMaxQueuedChunks / 2);
        startChunks_.store(start);
        // About two seconds ahead of the device, and never less than a start
        // waits for: the chunks then come back through the pool instead of
        // being fresh pages for the whole track.
        const std::size_t perSecond = AsioBufferHalfBytes(type, static_cast<std::size_t>(scaled));
        const std::size_t twoSeconds = (kAheadSeconds * perSecond + kChunkBytes - 1) / kChunkBytes;
        queueLimit_.store(std::clamp<std::size_t>(
            twoSeconds, std::max(start + kRefillChunks, 2 * kRefillChunks), kMaxQueuedChunks));
    }
    {
        CSingleLock<CCriticalSection> guard(lock_);
        dopRun_ = false;
    }
    dataReady_.store(false);
    if (links_.playerDecidesNext) {
        // Older questions are settled by the start; the player answers this one
        // once it has prepared what follows the track, or found that nothing does.
        decisionsGiven_.store(decisionsAsked_.load());
        decisionsAsked_.fetch_add(1);
    }
    firstData_.Reset();
    try {
        feeder_ =
            std::thread(&CWaveDataPlay::FeederBody, this, cur, device_.OutputChannels(), transport);
    } catch (const std::system_error&) {
        return -1;
    }
    Prefill();

    if (!prepareOnly) {
        firstData_.Wait(kFirstDataWaitMs);
        if (StartDriver(native, scaled, name) != 0) {
            StopFeeder();
            ClearSlotBuffers(0);
            ClearSlotBuffers(1);
            return -1;
        }
    }
    running_.store(true);
    StartTimer();
    return 0;
}

std::int32_t CWaveDataPlay::TogglePause()
{
    if (running_.load()) {
        timer_.Stop();
        watchdog_.store(0);
        // What the device still holds plays first at the resume.
        ASIOFuture(kVelmarPauseNextStop, nullptr);
        ASIOStop();
        running_.store(false);
        return 2;
    }
    if (!feeder_.joinable())
        return 0;  // nothing was started to resume
    const TkEngineSettings settings = Settings();
    bool native;
    {
        CSingleLock<CCriticalSection> guard(lock_);
        native = openNative_;
    }
    if (StartDriver(native, requestedRate_.load(), settings.device) != 0)
        return 0;
    running_.store(true);
    StartTimer();
    return 1;
}

void CWaveDataPlay::StopOutput(bool keepDevice)
{
    timer_.Stop();
    watchdog_.store(0);
    if (running_.load())
        ASIOStop();
    StopFeeder();

    if (!keepDevice && (ASIOGetSelectedFlags() & kKeepDeviceFlag) == 0) {
        bool wasOpen;
        {
            CSingleLock<CCriticalSection> guard(lock_);
            wasOpen = deviceOpen_;
            deviceOpen_ = false;
            openRate_ = 0;
        }
        if (wasOpen)
            device_.Close();
    }
    {
        CSingleLock<CCriticalSection> guard(lock_);
        ClearSlotBuffers(0);
        ClearSlotBuffers(1);
        running_.store(false);
        for (Slot& s : slots_) {
            s.countdown = 0;
            s.active.fill(false);  // their data are gone
        }
    }
    DrainPool();
    samplesPlayed_.store(0);
    if (!keepDevice)
        currentSlot_.store(0);
}

}  // namespace velmar
