/*
 * Presents a sound server's sink to a host as a double-buffered driver. Select chooses the sink,
 * Init connects and copies its format, CreateBuffers allocates the halves and Start opens a
 * stream; from then on the server's write requests, arriving on the loop thread, drive the buffer
 * switches. Locks are taken in the order api_, loop lock, positionLock_. Methods that take api_
 * refuse calls made from inside a host callback, because the thread holding api_ may itself be
 * waiting for the loop.
 */
#include "sinkgate/CSinkGateDevice.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "output/drivers/CDriverBase.h"
#include "platform/Clock.h"
#include "platform/TextConvert.h"
#include "sinkgate/BufferPolicy.h"
#include "sinkgate/Interleave.h"
#include "sinkgate/SinkList.h"

namespace velmar::sinkgate {
namespace {

constexpr const char* kClientName = "VELMAR-AudioPlayer";
// Time that a stop may wait for the queued audio on top of its length.
constexpr int kDrainMarginMs = 1000;

// Per thread, so only the thread that is running the host's code is refused; other threads wait
// for api_ as usual.
thread_local bool t_inCallback = false;

// The bridge's names for what CDriverBase needs.
struct SgVocabulary {
    using Long = SgLong;
    using Error = SgError;
    using SampleType = SgSampleType;
    using ClockSource = SgClockSource;
    using ChannelInfo = SgChannelInfo;
    using BufferInfo = SgBufferInfo;
    using Samples = SgSamples;
    using Time = SgTime;
    using Callbacks = SgCallbacks;
    static constexpr Error kOk = SG_ASE_OK;
    static constexpr Error kNotPresent = SG_ASE_NotPresent;
    static constexpr Error kInvalidParameter = SG_ASE_InvalidParameter;
    static constexpr Error kInvalidMode = SG_ASE_InvalidMode;
    static constexpr Error kSPNotAdvancing = SG_ASE_SPNotAdvancing;
    static constexpr Long kSelectorSupported = SG_MESSAGE_SELECTOR_SUPPORTED;
    static constexpr Long kSupportsTimeInfo = SG_MESSAGE_SUPPORTS_TIME_INFO;
    static constexpr std::uint32_t kTimeFlags =
        SG_SYSTEM_TIME_VALID | SG_SAMPLE_POSITION_VALID | SG_SAMPLE_RATE_VALID;
};
using Base = CDriverBase<SgVocabulary>;

// Marks the host's code running on the loop thread, so that a call back into
// the library cannot wait for the loop.
class CallbackScope {
public:
    CallbackScope() { t_inCallback = true; }
    // Clears the mark instead of restoring an earlier value, so scopes must not be nested.
    // SwitchOnce ends its scope before OnWrite can reach ReportLoss, which opens another.
    ~CallbackScope() { t_inCallback = false; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

struct SinkQuery {
    CPulseConnection* connection;
    bool found = false;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

// Runs with eol 0 for the sink found, then once more with eol set at the end or on an error. Only
// that last call signals, and found stays false when the sink does not exist.
void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* q = static_cast<SinkQuery*>(data);
    if (eol == 0 && info != nullptr) {
        q->found = true;
        q->spec = info->sample_spec;
        q->map = info->channel_map;
        return;
    }
    q->connection->Signal();
}

struct Flag {
    CPulseConnection* connection;
    bool done = false;
};

// The success argument is ignored: a drain that failed must end the wait just as a finished one
// does.
void OnSuccess(pa_stream*, int, void* data)
{
    auto* f = static_cast<Flag*>(data);
    f->done = true;
    f->connection->Signal();
}

}  // namespace

CSinkGateDevice& CSinkGateDevice::Instance()
{
    static CSinkGateDevice device;
    return device;
}

CSinkGateDevice::~CSinkGateDevice()
{
    std::lock_guard lock(api_);
    ExitLocked();
}

bool CSinkGateDevice::InCallback()
{
    return t_inCallback;
}

template <class Body>
SgError CSinkGateDevice::WhenConnected(Body&& body)
{
    // Checked before api_ is touched. Start holds api_ while it waits for the loop, so a callback
    // that blocked on api_ here would stall both threads until the time-out.
    if (InCallback())
        return SG_ASE_InvalidMode;
    return Base::WhenPresent(
        api_, [this] { return connection_ != nullptr; }, body);
}

// Closes whatever was open, then builds the new connection in a local variable. It is moved into
// the device only after the sink was found and its format checked, so a failed Init leaves the
// device closed, never half set up.
SgError CSinkGateDevice::Init()
{
    if (InCallback())
        return SG_ASE_InvalidMode;
    std::lock_guard lock(api_);
    ExitLocked();
    if (sinkName_.empty())
        return SG_ASE_NotPresent;
    auto connection = std::make_unique<CPulseConnection>();
    if (!connection->Connect(kClientName))
        return SG_ASE_NotPresent;
    SinkQuery query{connection.get()};
    {
        // The inner block releases the loop's lock before the connection can be destroyed by an
        // early return. The query lives on this stack, which holds because Complete cancels a late
        // operation.
        CPulseConnection::Lock loop(*connection);
        // Complete tells only that the exchange finished; found tells whether the sink was there.
        if (!connection->Complete(pa_context_get_sink_info_by_name(
                connection->Context(), sinkName_.c_str(), &OnSinkInfo, &query)) ||
            !query.found)
            return SG_ASE_NotPresent;
    }
    // The two counts must agree: channels are bounded by the sample spec elsewhere, but their
    // names are looked up in the map with the same index.
    if (!pa_sample_spec_valid(&query.spec) || !pa_channel_map_valid(&query.map) ||
        query.map.channels != query.spec.channels)
        return SG_ASE_NotPresent;
    sinkSpec_ = query.spec;
    sinkMap_ = query.map;
    rate_ = query.spec.rate;
    // A copy, so that a later Select changes only the next Init and not the sink that Start plays
    // to.
    openSink_ = sinkName_;
    connection_ = std::move(connection);
    initialised_ = true;
    return SG_ASE_OK;
}

SgError CSinkGateDevice::Exit()
{
    if (InCallback())
        return SG_ASE_InvalidMode;
    std::lock_guard lock(api_);
    ExitLocked();
    return SG_ASE_OK;
}

// The caller holds api_. Buffers and stream go first, since stopping the stream still needs the
// connection. The selected name is kept, so Init can open the same sink again.
void CSinkGateDevice::ExitLocked()
{
    DisposeLocked();
    initialised_ = false;
    connection_.reset();
    openSink_.clear();
    rate_ = 0;
}

bool CSinkGateDevice::RateUsable(SgSampleRate rate) const
{
    // Finite, whole and in range are tested before the cast to an integer below, which would be
    // undefined for NaN or a huge value. 44100.5 is refused, not rounded.
    if (!std::isfinite(rate) || rate < 1.0 || rate > PA_RATE_MAX || std::floor(rate) != rate)
        return false;
    pa_sample_spec spec{PA_SAMPLE_S32LE, static_cast<std::uint32_t>(rate), sinkSpec_.channels};
    return pa_sample_spec_valid(&spec) != 0;
}

SgError CSinkGateDevice::GetChannels(SgLong* inputs, SgLong* outputs)
{
    return WhenConnected([&] {
        if (inputs == nullptr || outputs == nullptr)
            return SG_ASE_InvalidParameter;
        return Base::Channels(static_cast<SgLong>(sinkSpec_.channels), inputs, outputs);
    });
}

// Before CreateBuffers the preferred size stands in, so a latency can be told early. At 48000 Hz
// that is 2400 frames in 4 halves, 9600 in all; with buffers of 256 frames it takes 38 halves, or
// 9728 frames.
std::int64_t CSinkGateDevice::QueuedFrames() const
{
    const std::int32_t frames = bufferFrames_ > 0 ? bufferFrames_ : PreferredBufferFrames(rate_);
    return PeriodsQueued(frames, rate_) * frames;
}

SgError CSinkGateDevice::GetLatencies(SgLong* input, SgLong* output)
{
    return WhenConnected([&] {
        if (input == nullptr || output == nullptr)
            return SG_ASE_InvalidParameter;
        return Base::Latencies(
            static_cast<SgLong>(std::min<std::int64_t>(QueuedFrames(), INT32_MAX)), input, output);
    });
}

SgError CSinkGateDevice::GetBufferSize(SgLong* minSize, SgLong* maxSize, SgLong* preferred,
                                       SgLong* granularity)
{
    return WhenConnected([&] {
        if (minSize == nullptr || maxSize == nullptr || preferred == nullptr ||
            granularity == nullptr)
            return SG_ASE_InvalidParameter;
        return Base::BufferSizes(kMinBufferFrames, kMaxBufferFrames, PreferredBufferFrames(rate_),
                                 kBufferGranularity, minSize, maxSize, preferred, granularity);
    });
}

SgError CSinkGateDevice::CanSampleRate(SgSampleRate rate)
{
    return WhenConnected([&] { return RateUsable(rate) ? SG_ASE_OK : SG_ASE_NoClock; });
}

SgError CSinkGateDevice::GetSampleRate(SgSampleRate* rate)
{
    return WhenConnected([&] {
        if (rate == nullptr)
            return SG_ASE_InvalidParameter;
        *rate = rate_;
        return SG_ASE_OK;
    });
}

SgError CSinkGateDevice::SetSampleRate(SgSampleRate rate)
{
    return WhenConnected([&] {
        if (!RateUsable(rate))
            return SG_ASE_NoClock;
        if (stream_ != nullptr)  // the running stream keeps its rate
            return rate == rate_ ? SG_ASE_OK : SG_ASE_InvalidMode;
        rate_ = rate;
        return SG_ASE_OK;
    });
}

SgError CSinkGateDevice::GetClockSources(SgClockSource* clocks, SgLong* numSources)
{
    return Base::ClockSources(clocks, numSources, "Sound server");
}

SgError CSinkGateDevice::SetClockSource(SgLong reference)
{
    return Base::SetClockSource(reference);
}

SgError CSinkGateDevice::GetSamplePosition(SgSamples* position, SgTimeStamp* timeStamp)
{
    // Called from inside the buffer switch: no lock but the position's own.
    if (!initialised_)
        return SG_ASE_NotPresent;
    if (position == nullptr || timeStamp == nullptr)
        return SG_ASE_InvalidParameter;
    // running_ also turns false when the stream is lost, so a host that polls here sees the
    // position stop being available.
    if (!running_)
        return SG_ASE_SPNotAdvancing;
    std::lock_guard lock(positionLock_);
    return Base::Position(true, position_, switchTime_, position, timeStamp);
}

SgError CSinkGateDevice::GetChannelInfo(SgChannelInfo* info)
{
    return WhenConnected([&] {
        if (!Base::ValidChannelQuery(info, static_cast<SgLong>(sinkSpec_.channels)))
            return SG_ASE_InvalidParameter;
        const auto ch = static_cast<std::size_t>(info->channel);
        const char* name = pa_channel_position_to_string(sinkMap_.map[ch]);
        // A channel is active when CreateBuffers gave it memory. Without buffers halves_ is empty,
        // and the size test keeps the index from being used.
        Base::FillChannelInfo(*info, ch < halves_.size() && !halves_[ch][0].empty(),
                              SG_SAMPLE_INT32LSB, name != nullptr ? name : "");
        return SG_ASE_OK;
    });
}

// Everything is checked before the old buffers are dropped, so a refused call leaves an existing
// set as it was. While a stream exists the call fails, because the loop thread is using the
// halves.
SgError CSinkGateDevice::CreateBuffers(SgBufferInfo* infos, SgLong numChannels, SgLong bufferSize,
                                       SgCallbacks* callbacks)
{
    if (InCallback())
        return SG_ASE_InvalidMode;
    std::lock_guard lock(api_);
    if (!connection_)
        return SG_ASE_NotPresent;
    if (stream_ != nullptr)
        return SG_ASE_InvalidMode;
    if (infos == nullptr || callbacks == nullptr || numChannels < 1 ||
        numChannels > static_cast<SgLong>(sinkSpec_.channels) || bufferSize < kMinBufferFrames ||
        bufferSize > kMaxBufferFrames)
        return SG_ASE_InvalidParameter;
    std::vector<SgLong> used;
    if (const SgError e =
            Base::CheckOutputBuffers(infos, numChannels, static_cast<SgLong>(sinkSpec_.channels),
                                     SG_ASE_InvalidParameter, used);
        e != SG_ASE_OK)
        return e;
    DisposeLocked();
    // One pair for each channel of the sink, not only for those asked for. Channels the host left
    // out keep empty vectors, which SwitchOnce turns into null sources.
    halves_.assign(sinkSpec_.channels, {});
    for (SgLong i = 0; i < numChannels; ++i) {
        auto& pair = halves_[infos[i].channelNum];
        for (int h = 0; h < 2; ++h) {
            pair[h].assign(static_cast<std::size_t>(bufferSize), 0);
            // The host keeps these raw pointers, so the vectors must not be resized or replaced
            // until the buffers are disposed of.
            infos[i].buffers[h] = pair[h].data();
        }
    }
    bufferFrames_ = bufferSize;
    callbacks_ = callbacks;
    {
        // This can run the host's code while api_ is held by this very thread. The mark makes a
        // call back into the device fail at once instead of locking api_ twice.
        CallbackScope scope;
        timeInfo_ = Base::HostWantsTimeInfo(callbacks);
    }
    // Room for one half of all channels interleaved: 2400 frames on a stereo sink make 4800
    // samples. OnWrite derives its byte count from this size.
    frames_.assign(static_cast<std::size_t>(bufferSize) * sinkSpec_.channels, 0);
    sources_.assign(sinkSpec_.channels, nullptr);
    return SG_ASE_OK;
}

SgError CSinkGateDevice::DisposeBuffers()
{
    return WhenConnected([&] {
        if (halves_.empty())
            return SG_ASE_InvalidMode;
        DisposeLocked();
        return SG_ASE_OK;
    });
}

// The caller holds api_. The stream has to end first, since the write callback reads the halves,
// frames_ and callbacks_ on the loop thread.
void CSinkGateDevice::DisposeLocked()
{
    StopLocked();
    halves_.clear();
    frames_.clear();
    sources_.clear();
    bufferFrames_ = 0;
    callbacks_ = nullptr;
    timeInfo_ = false;
}

// Touches no device state and so needs neither a lock nor a connection. Accepted requests answer
// SG_ASE_SUCCESS, not the SG_ASE_OK used by the other methods.
SgError CSinkGateDevice::Future(SgLong selector, void* opt)
{
    switch (selector) {
        case SG_CAN_DO_IO_FORMAT:
        case SG_SET_IO_FORMAT: {
            if (opt == nullptr)
                return SG_ASE_InvalidParameter;
            // Only PCM: DSD is never sent through a sound server.
            const auto* format = static_cast<const SgIoFormat*>(opt);
            return format->FormatType == SG_FORMAT_PCM ? SG_ASE_SUCCESS : SG_ASE_NotPresent;
        }
        case SG_GET_IO_FORMAT:
            if (opt == nullptr)
                return SG_ASE_InvalidParameter;
            static_cast<SgIoFormat*>(opt)->FormatType = SG_FORMAT_PCM;
            return SG_ASE_SUCCESS;
        default:
            return SG_ASE_InvalidParameter;
    }
}

SgError CSinkGateDevice::OutputReady()
{
    // Each half is written to the stream as soon as the switch returns.
    return initialised_ ? SG_ASE_OK : SG_ASE_NotPresent;
}

// Needs buffers and returns OK without a change when already running. The loop's lock is held from
// here to the end and given up only while WaitFor waits, so no callback sees a stream that is
// partly set up.
SgError CSinkGateDevice::Start()
{
    if (InCallback())
        return SG_ASE_InvalidMode;
    std::lock_guard lock(api_);
    if (!connection_)
        return SG_ASE_NotPresent;
    if (halves_.empty())
        return SG_ASE_InvalidMode;
    if (stream_ != nullptr && running_)
        return SG_ASE_OK;
    CPulseConnection::Lock loop(*connection_);
    DestroyStream();  // a stream that was lost
    if (!connection_->Ready())
        return SG_ASE_NotPresent;

    // rate_ may differ from the sink's own rate after SetSampleRate; the server then resamples.
    // The sample format has to match the SG_SAMPLE_INT32LSB that GetChannelInfo reports.
    const pa_sample_spec spec{PA_SAMPLE_S32LE, static_cast<std::uint32_t>(rate_),
                              sinkSpec_.channels};
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Playback");
    stream_ =
        pa_stream_new_with_proplist(connection_->Context(), "Playback", &spec, &sinkMap_, props);
    // The stream keeps its own copy of the properties, so this is right whether or not it was
    // created.
    pa_proplist_free(props);
    if (stream_ == nullptr)
        return SG_ASE_HWMalfunction;

    // Bytes in one half of all channels: 2400 stereo frames of 8 bytes are 19200. With four halves
    // queued, tlength becomes 76800.
    const auto period = static_cast<std::uint32_t>(pa_frame_size(&spec)) *
                        static_cast<std::uint32_t>(bufferFrames_);
    pa_buffer_attr attr{};
    // The largest value leaves a field to the server's default. Only the queue length and minreq
    // are set, the latter so that requests come in steps of at least one whole half.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = period * static_cast<std::uint32_t>(PeriodsQueued(bufferFrames_, rate_));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = period;
    attr.fragsize = static_cast<std::uint32_t>(-1);

    nextHalf_ = 0;
    lossReported_ = false;
    streamReady_ = false;
    {
        std::lock_guard pos(positionLock_);
        position_ = 0;
        switchTime_ = MonotonicNanos();
    }
    // Set before connecting, because the first write request can arrive while WaitFor below is
    // still waiting. OnWrite would ignore it if running_ were false, and nothing would be queued.
    running_ = true;
    pa_stream_set_state_callback(stream_, &CSinkGateDevice::OnStreamState, this);
    pa_stream_set_write_callback(stream_, &CSinkGateDevice::OnWrite, this);
    // Never moved to another sink: when this one goes away, playback ends.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_playback(stream_, openSink_.c_str(), &attr, flags, nullptr, nullptr) <
        0) {
        running_ = false;
        DestroyStream();
        return SG_ASE_HWMalfunction;
    }
    pa_stream* s = stream_;
    const bool ready = connection_->WaitFor(
        [s] {
            const pa_stream_state_t st = pa_stream_get_state(s);
            // Failure states end the wait too, so a refused stream is reported at once instead of
            // after the full time-out.
            return st == PA_STREAM_READY || st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED;
        },
        kOperationTimeoutMs);
    if (!ready || pa_stream_get_state(s) != PA_STREAM_READY) {
        // Read before DestroyStream, whose own calls to the server could replace the error.
        // PA_ERR_NOENTITY means that the sink no longer exists, which the host is told as a
        // missing device.
        const int error = pa_context_errno(connection_->Context());
        running_ = false;
        DestroyStream();
        if (!connection_->Ready() || error == PA_ERR_NOENTITY)
            return SG_ASE_NotPresent;
        return SG_ASE_HWMalfunction;
    }
    return SG_ASE_OK;
}

SgError CSinkGateDevice::Stop()
{
    return WhenConnected([&] {
        StopLocked();
        return SG_ASE_OK;
    });
}

// The caller holds api_. Does nothing without a stream, so it may be called at any stage of setup
// or teardown.
void CSinkGateDevice::StopLocked()
{
    if (!connection_ || stream_ == nullptr)
        return;
    CPulseConnection::Lock loop(*connection_);
    // Cleared before the drain: OnWrite then adds no more halves, and the queue can run empty. The
    // old value shows whether there is anything worth draining, which is not so after a loss.
    const bool wasRunning = running_.exchange(false);
    // What was handed over is played out, so that the end of a track is heard.
    if (wasRunning && connection_->Ready() && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        Flag drained{connection_.get()};
        // 9600 queued frames at 48000 Hz are 200 ms, so the wait is at most 1200 ms. The lower
        // bound on the rate prevents a division by zero.
        const int budgetMs =
            static_cast<int>(QueuedFrames() * 1000 / std::max(1.0, rate_)) + kDrainMarginMs;
        connection_->Complete(pa_stream_drain(stream_, &OnSuccess, &drained), budgetMs);
    }
    DestroyStream();
}

// The loop's lock must be held. A null stream_ afterwards is what lets SetSampleRate change the
// rate and CreateBuffers run again.
void CSinkGateDevice::DestroyStream()
{
    if (stream_ == nullptr)
        return;
    // The callbacks go before the disconnect, so that ending the stream on purpose is not taken
    // for a loss and no write request reaches a stream being torn down.
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    if (pa_stream_get_state(stream_) == PA_STREAM_READY ||
        pa_stream_get_state(stream_) == PA_STREAM_CREATING)
        pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

// Runs on the loop thread with its lock held. Only whole halves are written: a request for 48000
// bytes with a half of 19200 makes two switches and leaves 9600 bytes for a later request.
void CSinkGateDevice::OnWrite(pa_stream* s, size_t nbytes, void* self)
{
    auto* d = static_cast<CSinkGateDevice*>(self);
    const std::size_t period = d->frames_.size() * sizeof(std::uint32_t);
    if (period == 0)
        return;
    // running_ is false while StopLocked drains, which is how requests arriving during the drain
    // are left unanswered.
    while (nbytes >= period && d->running_ && s == d->stream_) {
        d->SwitchOnce();
        // With no free callback the library copies the data, so frames_ can be filled again on the
        // next pass.
        if (pa_stream_write(s, d->frames_.data(), period, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            d->ReportLoss();
            return;
        }
        nbytes -= period;
    }
}

// Lets the host fill one half and interleaves that same half into frames_ as soon as it returns.
// The host must therefore have finished the half before its callback ends.
void CSinkGateDevice::SwitchOnce()
{
    const int half = nextHalf_;
    std::uint64_t position;
    const std::uint64_t now = MonotonicNanos();
    {
        // Released before the host is called, because the host may ask for the sample position
        // from inside the switch, and that takes the same lock.
        std::lock_guard pos(positionLock_);
        switchTime_ = now;
        position = position_;
    }
    if (callbacks_ != nullptr) {
        CallbackScope scope;
        Base::SwitchBuffer(callbacks_, timeInfo_, half, position, now, rate_);
    }
    // A null source marks a channel that the host did not open; it still has its place in every
    // interleaved frame.
    for (std::size_t c = 0; c < halves_.size(); ++c)
        sources_[c] = halves_[c][half].empty() ? nullptr : halves_[c][half].data();
    Interleave(sources_, static_cast<std::size_t>(bufferFrames_), frames_);
    // Alternates 0, 1, 0, 1 from the value that Start sets.
    nextHalf_ = half ^ 1;
    std::lock_guard pos(positionLock_);
    // Advanced only after the switch, so the host sees the position at which its half begins: 0
    // for the first, 2400 for the second with halves of 2400 frames.
    position_ = position + static_cast<std::uint64_t>(bufferFrames_);
}

void CSinkGateDevice::OnStreamState(pa_stream* s, void* self)
{
    auto* d = static_cast<CSinkGateDevice*>(self);
    const pa_stream_state_t st = pa_stream_get_state(s);
    if (st == PA_STREAM_READY)
        d->streamReady_ = true;
    // A stream that never got ready is Start's failure, not a loss.
    if ((st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) && d->streamReady_ && d->running_)
        d->ReportLoss();
    // Signalled on every change, since Start's wait looks at the state again each time it is
    // woken.
    if (d->connection_)
        d->connection_->Signal();
}

void CSinkGateDevice::ReportLoss()
{
    // No more switches; the host hears of it the way a driver tells it that
    // the device needs a reset, and its watchdog sees the switches stop.
    running_ = false;
    // A failed write and a failed stream state can both report the same loss; the flag lets one
    // message through for each Start. stream_ is left in place, and the next Start or Stop removes
    // it.
    if (lossReported_ || callbacks_ == nullptr || callbacks_->asioMessage == nullptr)
        return;
    lossReported_ = true;
    CallbackScope scope;
    callbacks_->asioMessage(SG_MESSAGE_RESET_REQUEST, 0, nullptr, nullptr);
}

// Returns 1 when the sinks could be listed, even if there are none, and 0 when they could not.
// count is zeroed early, so it is valid on each return after the null test.
std::int32_t CSinkGateDevice::Enumerate(char16_t* entries, std::int32_t capacity,
                                        std::int32_t* count)
{
    if (count == nullptr)
        return 0;
    *count = 0;
    if (entries == nullptr || capacity <= 0 || InCallback())
        return 0;
    const auto sinks = ListSinks();
    if (!sinks)
        return 0;
    const std::int32_t limit = std::min<std::int32_t>(capacity, SG_MAX_ENDPOINTS);
    std::int32_t filled = 0;
    for (const SinkEndpoint& e : *sinks) {
        if (filled >= limit)
            break;
        std::span<char16_t> entry(entries + static_cast<std::size_t>(filled) * SG_ENTRY_UNITS,
                                  SG_ENTRY_UNITS);
        // An entry that cannot be written does not advance filled, so the next sink reuses its
        // slot and the list has no gaps.
        if (WriteEntry(entry, e.description, e.identifier))
            ++filled;
    }
    *count = filled;
    return 1;
}

std::int32_t CSinkGateDevice::Select(const char16_t* displayName, std::uint32_t flags)
{
    if (InCallback())
        return 0;
    std::lock_guard lock(api_);
    // The old choice is dropped first, so after a failed Select the next Init finds no sink name
    // and reports the device as not present. An open connection is not affected.
    sinkName_.clear();
    flags_ = 0;
    if (displayName == nullptr)
        return 0;
    std::size_t n = 0;
    // Never reads past SG_NAME_UNITS. A name with no terminator within that length is refused, as
    // is an empty one.
    while (n < SG_NAME_UNITS && displayName[n] != u'\0')
        ++n;
    if (n == 0 || n == SG_NAME_UNITS)
        return 0;
    const std::string wanted = Utf16ToUtf8(std::u16string_view(displayName, n));
    const auto sinks = ListSinks();
    if (!sinks)
        return 0;
    for (const SinkEndpoint& e : *sinks) {
        // The host knows a sink by its description, while the server is asked by name, so the name
        // is what is stored. Of two equal descriptions the first in the list wins.
        if (e.description == wanted) {
            sinkName_ = e.name;
            flags_ = flags;
            return 1;
        }
    }
    return 0;
}

}  // namespace velmar::sinkgate
