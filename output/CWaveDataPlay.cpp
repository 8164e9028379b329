#include "output/CWaveDataPlay.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/AppErrorManager.h"
#include "core/ErrorTexts.h"
#include "output/AsioDevice.h"
#include "output/AsioSampleSize.h"
#include "output/SinkGateApi.h"
#include "platform/CSingleLock.h"
#include "platform/TextConvert.h"

namespace velmar {
namespace {

const WaveDataPlayLinks& Required(const WaveDataPlayLinks& links)
{
    if (!links.post || !links.pop || links.errors == nullptr || !links.settings)
        throw std::invalid_argument("renderer links need the player, pop, errors and settings");
    return links;
}

// The device's own reason for a failure when it names one (a full disk under
// a capture file), else the general text.
std::u16string DeviceReasonOr(std::u16string general, const std::u16string& device)
{
    const std::string reason = ASIODriverErrorMessage();
    return reason.empty() ? general : DeviceFailedText(device, Utf8ToUtf16(reason));
}

}  // namespace

CWaveDataPlay::CWaveDataPlay(WaveDataPlayLinks links)
    : links_(Required(links)),
      feeder_(queues_, links_.pop, slotDsd_, [this] { NotifyDataArrived(); }),
      session_(*this, lock_),
      watchdog_(samplesPlayed_, requestedRate_, links_.callback, links_.secondsBefore,
                [this] { OnDeviceLost(); }),
      messenger_({[this](const CRendererMessenger::TrackEnd& end) {
                      links_.post(cmd::TrackEnded{end.stopped, end.natural, end.generation});
                  },
                  [this] { feeder_.Wake(); }, [this] { watchdog_.Kick(); }})
{
}

CWaveDataPlay::~CWaveDataPlay()
{
    StopOutput(false);
    CloseDevice();
}

// ---- posts and reports -----------------------------------------------------

void CWaveDataPlay::PostToPlayer(PlayerPost post)
{
    switch (post.kind) {
        case PlayerPost::Kind::TrackEnded:
            if (links_.playerDecidesNext)
                decisionsAsked_.fetch_add(1);
            links_.post(cmd::TrackEnded{post.stopped, post.natural, generation_.load()});
            return;
        case PlayerPost::Kind::Stop:
            // The device of this playback is lost or stalled: a newer playback
            // has a run of its own, so the generation goes with the stop.
            links_.post(cmd::Stop{cmd::StopBy::Renderer, generation_.load()});
            return;
    }
}

void CWaveDataPlay::PostTrackEnded(bool stopped, bool natural)
{
    PostToPlayer({PlayerPost::Kind::TrackEnded, stopped, natural});
}

void CWaveDataPlay::PostTrackEndedFromSwitch(bool stopped, bool natural)
{
    if (links_.playerDecidesNext)
        decisionsAsked_.fetch_add(1);
    messenger_.PostTrackEnd({stopped, natural, generation_.load()});
}

void CWaveDataPlay::ReportText(const std::u16string& text)
{
    links_.errors->ReportError(text);
}

WordMode CWaveDataPlay::SlotMode(int slot) const
{
    return WordModeFor(slotDsd_[slot].load(), transport_.load());
}

double CWaveDataPlay::OpenRate()
{
    CSingleLock<CCriticalSection> guard(lock_);
    return session_.OpenRateLocked();
}

std::size_t CWaveDataPlay::QueuedChunks(int slot)
{
    return queues_.Queued(slot, std::max(1, session_.Outputs()) - 1);
}

// ---- slots -----------------------------------------------------------------

std::int32_t CWaveDataPlay::PrepareSlot(std::uint32_t channels, std::uint32_t blockAlign, bool join,
                                        int which, double rate, bool dsd)
{
    const int transport = NormalisedTransport(Settings().decodeMode);
    {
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
        queues_.ForgetBegun(slot);
    }
    NotifyDataArrived();  // the slot may now join where the current one ends
    return 0;
}

void CWaveDataPlay::ClearSlotBuffers(int slot)
{
    queues_.ClearSlot(slot);
    feeder_.Wake();  // it may wait for the room just made
}

bool CWaveDataPlay::CanJoin(int other)
{
    const Slot& s = slots_[other];
    const bool native = s.dsd && dsdNative_.load();
    // A slot whose data have ended (or were dropped) holds no track until it
    // is prepared again.
    const bool prepared = std::any_of(s.active.begin(), s.active.end(), [](bool a) { return a; });
    // Joined data go into the buffers the device has: the track must need
    // exactly those channels.
    const CAsioOutputDevice& device = session_.Device();
    const bool sameChannels =
        PlayedChannels(s.channels, device.DeviceOutputs()) == device.OutputChannels() &&
        static_cast<int>(s.channels) <= device.DeviceOutputs();
    return prepared && s.join && sameChannels && s.deviceRate == session_.OpenRateLocked() &&
           native == session_.OpenNativeLocked();
}

// ---- buffer switch ---------------------------------------------------------

bool CWaveDataPlay::TrySwitchLocks()
{
    // A clocked device plays the half when its time is up, filled or not;
    // waiting longer only delays the next one.
    const double rate = requestedRate_.load();
    const auto frames =
        static_cast<double>(std::max<AsioLong>(1, session_.Device().BufferFrames()));
    const auto budget = std::chrono::duration<double>(rate > 0 ? frames / rate : 0.01);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(budget);
    for (;;) {
        if (lock_.TryLock()) {
            if (queues_.Lock().try_lock())
                return true;
            lock_.Unlock();
        }
        if (!dataPaced_.load() && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
}

void CWaveDataPlay::OnBufferSwitch(AsioLong index)
{
    watchdog_.OnSwitch();
    const std::uint64_t halfOfRun = halvesOfRun_.fetch_add(1, std::memory_order_relaxed);
    const int half = index != 0 ? 1 : 0;
    if (!TrySwitchLocks()) {
        // Silence for this half; the rings keep every chunk for the next.
        CAsioOutputDevice& device = session_.Device();
        const std::uint8_t silence = SilenceByte(SlotMode(currentSlot_.load()));
        const auto frames = static_cast<std::size_t>(device.BufferFrames());
        for (int c = 0; c < device.OutputChannels(); ++c) {
            const ASIOSampleType type = device.ChannelInfo(c).type;
            if (void* buffer = device.BufferInfo(c).buffers[half])
                std::memset(buffer, CarriesData(type) ? silence : 0,
                            AsioBufferHalfBytes(type, frames));
        }
        return;
    }
    SwitchLocked(half, halfOfRun);
}

void CWaveDataPlay::SwitchLocked(int half, std::uint64_t halfOfRun)
{
    // Holding lock_ and the queues' lock, both taken by TrySwitchLocks.
    std::unique_lock<std::mutex> queueGuard(queues_.Lock(), std::adopt_lock);
    std::unique_lock<CCriticalSection> guard(lock_, std::adopt_lock);
    if (!session_.IsOpenLocked())
        return;
    CAsioOutputDevice& device = session_.Device();
    const int outputs = device.OutputChannels();
    const int cur = currentSlot_.load();
    const int other = cur ^ 1;
    std::array<CopyChannel, kMaxChannels> channels{};
    for (int c = 0; c < outputs; ++c)
        channels[c] = {static_cast<std::uint8_t*>(device.BufferInfo(c).buffers[half]),
                       device.ChannelInfo(c).type};
    CopyRequest request;
    request.channels = std::span(channels.data(), std::size_t(outputs));
    request.frames = static_cast<std::size_t>(device.BufferFrames());
    request.current = cur;
    request.currentEnding = slots_[cur].countdown != 0;
    request.joinable = CanJoin(other);
    request.currentMode = SlotMode(cur);
    request.otherMode = SlotMode(other);
    const CopyResult result = CopyBufferHalf(request, queues_.Rings(), queues_.Pool(), dop_);
    if (result.joined)
        samplesPlayed_.store(result.samples);
    else
        samplesPlayed_.fetch_add(result.samples);
    if (((result.slotEnded && !result.joined) || result.joinedEnded) && device.TakesMusicRange() &&
        outputs > 0) {
        // The music ends with the last data word of this half.
        const int last = outputs - 1;
        musicEnd_.store(halfOfRun * request.frames +
                        AsioSamplesOfBytes(channels[last].type, result.filled[last]));
    }
    const bool wakeFeeder = queues_.RoomLocked(outputs);
    queueGuard.unlock();
    if (wakeFeeder)
        messenger_.WakeFeeder();

    if (device.TakesOutputReady())
        device.OutputReadyNow();

    // A stop waits until the device's queue beyond the two halves has played
    // out. The count starts in this switch, which wrote the last data: a
    // queue of n halves has played it after n more switches.
    const AsioLong bufferFrames = std::max<AsioLong>(1, device.BufferFrames());
    const AsioLong latency = device.OutputLatency();
    const int stopCountdown = std::max<int>(
        device.TakesOutputReady() ? 1 : 2,
        latency > bufferFrames ? static_cast<int>((latency + bufferFrames - 1) / bufferFrames) + 1
                               : 0);
    if (result.slotEnded) {
        Slot& ended = slots_[cur];
        ended.active.fill(false);
        if (result.joined) {
            currentSlot_.store(other);
            ended.countdown = 1;
            ended.endKind = 0;
        } else {
            ended.countdown = stopCountdown;
            ended.endKind = 1;
        }
    }
    if (result.joinedEnded) {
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
            PostTrackEndedFromSwitch(s.endKind == 1, true);
        }
    }
    if (watchdog_.OnPlayed(samplesPlayed_.load()))
        messenger_.KickTimer();
}

void CWaveDataPlay::OnDeviceLost()
{
    if (!running_.load() || watchdog_.TakeLoss())
        return;
    const std::u16string device = Settings().device;
    ReportText(DeviceReasonOr(DeviceStoppedText(device), device));
    PostToPlayer({PlayerPost::Kind::Stop});
}

// ---- time ------------------------------------------------------------------

void CWaveDataPlay::ReportElapsedTime()
{
    CSingleLock<CCriticalSection> guard(lock_);
    const double rate = requestedRate_.load();
    if (!running_.load() || rate == 0)
        return;
    watchdog_.ReportTime(
        static_cast<std::uint32_t>(static_cast<double>(samplesPlayed_.load()) / rate));
}

std::int32_t CWaveDataPlay::SeekTo(std::uint32_t seconds)
{
    CSingleLock<CCriticalSection> guard(lock_);
    const double rate = requestedRate_.load();
    if (rate == 0)
        return -1;
    ClearSlotBuffers(currentSlot_.load());
    samplesPlayed_.store(static_cast<std::uint64_t>(rate) * seconds);
    watchdog_.ReportTime(seconds);
    slots_[0].join = false;
    slots_[1].join = false;
    return 0;
}

// ---- device ----------------------------------------------------------------

std::int32_t CWaveDataPlay::ReopenDevice(int transport, std::u16string_view deviceName)
{
    double rate = requestedRate_.load();
    if (rate <= 0)
        rate = 44100;  // nothing asked for yet: the device still opens
    session_.Device().SetPlayedChannels(playedChannels_.load());
    return session_.Reopen(transport, deviceName, rate, Settings().bufferMs);
}

void CWaveDataPlay::CloseDevice()
{
    if (running_.load() || feeder_.Started()) {
        StopOutput(false);
        return;
    }
    session_.Close(true);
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
        PostToPlayer({PlayerPost::Kind::Stop});
    }
    return result;
}

void CWaveDataPlay::Prefill()
{
    CSingleLock<CCriticalSection> guard(lock_);
    const int cur = currentSlot_.load();
    session_.PrefillLocked(SilenceByte(SlotMode(cur)), slots_[cur].active);
}

void CWaveDataPlay::TellMusicRange(std::uint64_t end)
{
    if (!session_.Device().TakesMusicRange())
        return;
    VelmarMusicRange range;
    range.end = end;
    ASIOFuture(kVelmarMusicRange, &range);
}

int CWaveDataPlay::StartDriver(bool native, double scaledRate, const std::u16string& name)
{
    for (int tries = 0;; ++tries) {
        // Each run counts its own samples; its music lasts until told otherwise.
        halvesOfRun_.store(0);
        musicEnd_.store(kVelmarMusicToTheStop);
        TellMusicRange(kVelmarMusicToTheStop);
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
            ReportText(DeviceReasonOr(DeviceErrorText(result), name));
        {
            CSingleLock<CCriticalSection> guard(lock_);
            session_.ForgetRateLocked();
        }
        PostTrackEnded(true, false);
        return -1;
    }
}

// ---- starting and stopping -------------------------------------------------

void CWaveDataPlay::SetQueueLimits(double scaled)
{
    CAsioOutputDevice& device = session_.Device();
    if (device.OutputChannels() <= 0)
        return;
    const ASIOSampleType type = device.ChannelInfo(device.OutputChannels() - 1).type;
    // A driver that fills its whole queue at the start (ALSA) should find
    // that much converted, not a gap after the first chunk.
    const std::size_t ahead = AsioBufferHalfBytes(
        type, std::size_t(std::max<AsioLong>(0, device.OutputLatency()) + device.BufferFrames()));
    const std::size_t start =
        std::clamp<std::size_t>(ahead / kChunkBytes + 1, 1, kMaxQueuedChunks / 2);
    queues_.startChunks.store(start);
    // About two seconds ahead of the device, and never less than a start
    // waits for: the chunks then come back through the pool instead of being
    // fresh pages for the whole track.
    const std::size_t perSecond = AsioBufferHalfBytes(type, static_cast<std::size_t>(scaled));
    const std::size_t twoSeconds = (kAheadSeconds * perSecond + kChunkBytes - 1) / kChunkBytes;
    constexpr std::size_t kRefill = CChunkQueues::kRefillChunks;
    queues_.queueLimit.store(std::clamp<std::size_t>(
        twoSeconds, std::max(start + kRefill, 2 * kRefill), kMaxQueuedChunks));
}

std::int32_t CWaveDataPlay::StartOutput(std::uint32_t bitsPerSample, bool prepareOnly, double rate)
{
    if (running_.load())
        StopOutput(false);
    feeder_.Stop();  // a feeder left from a failed start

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
    if (dsd && !toPcm && session_.IsBridge(name)) {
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
    CAsioOutputDevice& device = session_.Device();
    device.SetSourceBits(sourceBits);
    const bool carries = device.CarriesSourceBits(sourceBits);
    // Buffers for every channel of the track (a mono track is heard on two).
    playedChannels_.store(static_cast<int>(std::max<std::uint32_t>(2, channels)));
    bool reopen;
    {
        CSingleLock<CCriticalSection> guard(lock_);
        reopen = !session_.IsOpenLocked() || settings.ramMode != 0 ||
                 session_.OpenRateLocked() != scaled || session_.OpenNativeLocked() != native ||
                 !carries ||
                 device.OutputChannels() != PlayedChannels(channels, device.DeviceOutputs());
    }
    if (reopen) {
        const int result = OpenForStart(native, scaled, name);
        if (result != 0)
            return result;
    }
    if (static_cast<int>(channels) > device.DeviceOutputs()) {
        // Never some of the channels in silence: the track is refused.
        ReportText(TooFewChannelsText(name, device.DeviceOutputs(), static_cast<int>(channels)));
        PostTrackEnded(true, false);
        return -1;
    }
    requestedRate_.store(scaled);
    SetQueueLimits(scaled);
    {
        CSingleLock<CCriticalSection> guard(lock_);
        dop_.run = false;
    }
    if (links_.playerDecidesNext) {
        // Older questions are settled by the start; the player answers this one
        // once it has prepared what follows the track, or found that nothing does.
        decisionsGiven_.store(decisionsAsked_.load());
        decisionsAsked_.fetch_add(1);
    }
    if (!feeder_.Start(cur, device.OutputChannels(), transport, device.TakesMusicRange()))
        return -1;
    Prefill();

    if (!prepareOnly) {
        feeder_.WaitFirstData(kFirstDataWaitMs);
        if (StartDriver(native, scaled, name) != 0) {
            feeder_.Stop();
            ClearSlotBuffers(0);
            ClearSlotBuffers(1);
            return -1;
        }
    }
    running_.store(true);
    watchdog_.Start();
    return 0;
}

std::int32_t CWaveDataPlay::TogglePause()
{
    if (running_.load()) {
        watchdog_.Stop();
        // What the device still holds plays first at the resume.
        ASIOFuture(kVelmarPauseNextStop, nullptr);
        TellMusicRange(musicEnd_.load());
        ASIOStop();
        running_.store(false);
        return 2;
    }
    if (!feeder_.Started())
        return 0;  // nothing was started to resume
    const TkEngineSettings settings = Settings();
    bool native;
    {
        CSingleLock<CCriticalSection> guard(lock_);
        native = session_.OpenNativeLocked();
    }
    if (StartDriver(native, requestedRate_.load(), settings.device) != 0)
        return 0;
    running_.store(true);
    watchdog_.Start();
    return 1;
}

void CWaveDataPlay::StopOutput(bool keepDevice)
{
    watchdog_.Stop();
    if (running_.load()) {
        // Nothing after the last sample in a render.
        if (musicEnd_.load() != kVelmarMusicToTheStop)
            TellMusicRange(musicEnd_.load());
        ASIOStop();
    }
    messenger_.Flush();  // what the last switches posted comes before the stop's return
    feeder_.Stop();

    if (!keepDevice && (ASIOGetSelectedFlags() & sinkgate::kFlagKeepOpen) == 0)
        session_.Close();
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
    queues_.DrainPool();
    samplesPlayed_.store(0);
    if (!keepDevice)
        currentSlot_.store(0);
}

}  // namespace velmar
