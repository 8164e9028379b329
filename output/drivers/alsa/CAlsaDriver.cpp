/*
 * Drives one ALSA playback PCM through the ASIO method set. init opens the device and records
 * which sample layouts it takes; the format and rate calls then pick a layout, createBuffers
 * configures the PCM and allocates the halves, and start hands all of it to a CAlsaRun that calls
 * the host's buffer switch. Driver state is guarded by mutex_ and the PCM handle by its own mutex,
 * and where both are held mutex_ is taken first. Stopping a run releases mutex_ while waiting, so
 * code after it looks at the state again. ASIO sizes count samples per channel while ALSA counts
 * frames, and SamplesPerFrame converts between them.
 */
#include "output/drivers/alsa/CAlsaDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "output/AsioSampleSize.h"
#include "output/drivers/alsa/AlsaChannelMap.h"

namespace velmar {
namespace {

// Ties the layout the sample writer produces to the ALSA format that describes the same bytes; a
// wrong pair would play as noise.
struct LayoutFormat {
    AlsaLayout layout;
    snd_pcm_format_t format;
};

// In order of preference.
constexpr LayoutFormat kPcmLayouts[] = {
    {AlsaLayout::S32Le, SND_PCM_FORMAT_S32_LE},
    {AlsaLayout::S24Le, SND_PCM_FORMAT_S24_LE},
    {AlsaLayout::S24_3Le, SND_PCM_FORMAT_S24_3LE},
    {AlsaLayout::S16Le, SND_PCM_FORMAT_S16_LE},
};
// Widest containers first, which keeps the frame rate low: 2822400 bits a second need 88200 frames
// in 32-bit containers but 352800 in 8-bit ones.
constexpr LayoutFormat kDsdLayouts[] = {
    {AlsaLayout::DsdU32Be, SND_PCM_FORMAT_DSD_U32_BE},
    {AlsaLayout::DsdU32Le, SND_PCM_FORMAT_DSD_U32_LE},
    {AlsaLayout::DsdU16Be, SND_PCM_FORMAT_DSD_U16_BE},
    {AlsaLayout::DsdU16Le, SND_PCM_FORMAT_DSD_U16_LE},
    {AlsaLayout::DsdU8, SND_PCM_FORMAT_DSD_U8},
};

// A layout found in neither table gives SND_PCM_FORMAT_UNKNOWN, so a new layout must be added to a
// table before it can be opened or named.
snd_pcm_format_t FormatOf(AlsaLayout layout)
{
    for (const auto& f : kPcmLayouts)
        if (f.layout == layout)
            return f.format;
    for (const auto& f : kDsdLayouts)
        if (f.layout == layout)
            return f.format;
    return SND_PCM_FORMAT_UNKNOWN;
}

const char* LayoutName(AlsaLayout layout)
{
    return snd_pcm_format_name(FormatOf(layout));
}

// Host samples in one ALSA frame: DSD bits per container, 1 for PCM.
unsigned SamplesPerFrame(AlsaLayout layout)
{
    return IsDsdLayout(layout) ? LayoutBits(layout) : 1;
}

// The ALSA rate of a host rate, 0 when it does not come out whole.
unsigned AlsaRateOf(double rate, AlsaLayout layout)
{
    // DSD at 2822400 in 32-bit containers gives 88200; 44100 in the same containers gives 1378.125
    // and is refused. Writing the first test as !(r >= 1) also turns away NaN.
    const double r = rate / SamplesPerFrame(layout);
    if (!(r >= 1) || r > 1e8 || r != std::floor(r))
        return 0;
    return static_cast<unsigned>(r);
}

// Owns one ALSA parameter block. When the allocation fails the pointer stays null, so callers
// check Valid() before they hand get() to ALSA.
class HwParams {
public:
    HwParams() { snd_pcm_hw_params_malloc(&p_); }
    ~HwParams() { snd_pcm_hw_params_free(p_); }
    // A copy would free the same block twice.
    HwParams(const HwParams&) = delete;
    HwParams& operator=(const HwParams&) = delete;
    snd_pcm_hw_params_t* get() { return p_; }
    bool Valid() const { return p_ != nullptr; }

private:
    snd_pcm_hw_params_t* p_ = nullptr;
};

// Any configuration of the PCM restricted to direct access at the exact rate.
bool Restrict(snd_pcm_t* pcm, snd_pcm_hw_params_t* p, snd_pcm_format_t format, unsigned rate)
{
    // Each call narrows the set of configurations held in p, and the first failure ends the chain,
    // leaving p partly narrowed. Resampling is turned off before the rate is set, so that a rate
    // passes only if the hardware runs at it. Rate 0 leaves the rate open.
    return snd_pcm_hw_params_any(pcm, p) >= 0 &&
           snd_pcm_hw_params_set_rate_resample(pcm, p, 0) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, p, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
           snd_pcm_hw_params_set_format(pcm, p, format) >= 0 &&
           (rate == 0 || snd_pcm_hw_params_set_rate(pcm, p, rate, 0) >= 0);
}

// The fewest channels from `from` to `most` that the device takes and whose
// reported positions hold a slot for each of `outputs` speakers; 0 when the
// device reports none that do.
unsigned SpeakerCount(snd_pcm_t* pcm, snd_pcm_hw_params_t* p, unsigned outputs, unsigned from,
                      unsigned most)
{
    // Null means the device offers no list of channel maps; the caller then keeps the channel
    // count it had.
    snd_pcm_chmap_query_t** maps = snd_pcm_query_chmaps(pcm);
    if (maps == nullptr)
        return 0;
    unsigned best = 0;
    for (snd_pcm_chmap_query_t** m = maps; *m != nullptr; ++m) {
        const unsigned count = (*m)->map.channels;
        // The maps come in no promised order, so a smaller count found later replaces an earlier
        // one. The channel test runs against p, which the caller has already narrowed to the
        // format and rate.
        if (count < from || count > most || (best != 0 && count >= best) ||
            snd_pcm_hw_params_test_channels(pcm, p, count) != 0)
            continue;
        std::vector<unsigned> positions;
        // The mask strips the flag bits, such as the inverted phase, that would spoil the
        // comparison with plain SND_CHMAP_* positions.
        for (unsigned i = 0; i < count; ++i)
            positions.push_back((*m)->map.pos[i] & SND_CHMAP_POSITION_MASK);
        if (HoldsEverySpeaker(outputs, positions))
            best = count;
    }
    snd_pcm_free_chmaps(maps);
    return best;
}

}  // namespace

CAlsaDriver::CAlsaDriver(std::string listName, std::string pcmName)
    : listName_(std::move(listName)), pcmName_(std::move(pcmName))
{
}

CAlsaDriver::~CAlsaDriver()
{
    // StopRun needs this lock as a unique_lock, since it lets go of it while it waits for the
    // run's thread.
    std::unique_lock lock(mutex_);
    // Destroyed from inside the buffer switch: the run ends by itself and
    // holds what it needs until then.
    if (!run_.DetachInsideCallback([](CAlsaRun& run) { run.Detach(); }))
        StopRun(lock);
}

template <class Body>
ASIOError CAlsaDriver::WhenOpen(Body&& body)
{
    // Holds mutex_ through the whole body, so a body must not call a method that locks it again.
    return AsioDriverBase::WhenPresent(
        mutex_, [this] { return pcm_ != nullptr; }, body);
}

void CAlsaDriver::SetError(const std::string& text)
{
    // Takes mutex_ itself; code that already holds the lock assigns error_ directly.
    std::lock_guard lock(mutex_);
    error_ = text;
}

ASIOBool CAlsaDriver::init(void*)
{
    std::lock_guard lock(mutex_);
    // A repeated init keeps the open device and succeeds.
    if (pcm_)
        return ASIOTrue;
    auto pcm = std::make_shared<CAlsaPcm>();
    // Straight to the device: no conversion of rate, channels or format.
    const int mode = SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS |
                     SND_PCM_NO_AUTO_FORMAT | SND_PCM_NO_SOFTVOL;
    // Non-blocking mode makes the open of a busy device fail at once instead of waiting until it
    // is free.
    const int opened = snd_pcm_open(&pcm->pcm, pcmName_.c_str(), SND_PCM_STREAM_PLAYBACK, mode);
    if (opened < 0) {
        // Leaves no handle in the holder, which goes away on return.
        pcm->pcm = nullptr;
        error_ = "cannot open " + pcmName_ + ": " + snd_strerror(opened);
        return ASIOFalse;
    }
    HwParams p;
    unsigned maxChannels = 0;
    // p now spans everything the device can do, and the format tests below ask against that full
    // set, without regard to rate or channel count.
    if (!p.Valid() || snd_pcm_hw_params_any(pcm->pcm, p.get()) < 0 ||
        snd_pcm_hw_params_get_channels_max(p.get(), &maxChannels) < 0 || maxChannels == 0) {
        error_ = "cannot read the configurations of " + pcmName_;
        return ASIOFalse;
    }
    std::vector<AlsaLayout> layouts;
    for (const auto& f : kPcmLayouts)
        if (snd_pcm_hw_params_test_format(pcm->pcm, p.get(), f.format) == 0)
            layouts.push_back(f.layout);
    for (const auto& f : kDsdLayouts)
        if (snd_pcm_hw_params_test_format(pcm->pcm, p.get(), f.format) == 0)
            layouts.push_back(f.layout);
    if (layouts.empty()) {
        error_ = pcmName_ + " takes none of the sample formats the player sends";
        return ASIOFalse;
    }
    // The members are set after every check has passed, so a failed init leaves pcm_ null and can
    // be tried again.
    channels_ = static_cast<AsioLong>(std::min<unsigned>(maxChannels, kMaxChannels));
    layouts_ = std::move(layouts);
    pcm_ = std::move(pcm);
    error_.clear();
    return ASIOTrue;
}

void CAlsaDriver::getDriverName(std::span<char, kAsioNameLength> name)
{
    AsioDriverBase::CopyText(name.data(), name.size(), listName_);
}

void CAlsaDriver::getErrorMessage(std::span<char, kAsioErrorMessageLength> text)
{
    std::lock_guard lock(mutex_);
    // The driver's own error comes first; a run that is still held supplies its text when there is
    // none.
    std::string error = error_;
    if (run_ && error.empty())
        error = run_->Error();
    AsioDriverBase::CopyText(text.data(), text.size(), error);
}

ASIOError CAlsaDriver::getChannels(AsioLong* numInputChannels, AsioLong* numOutputChannels)
{
    return WhenOpen(
        [&] { return AsioDriverBase::Channels(channels_, numInputChannels, numOutputChannels); });
}

ASIOError CAlsaDriver::getLatencies(AsioLong* inputLatency, AsioLong* outputLatency)
{
    // The whole ring counts as output latency, converted to host samples: 4096 frames of 32-bit
    // DSD containers are 131072 samples.
    return WhenOpen([&] {
        return AsioDriverBase::Latencies(
            static_cast<AsioLong>(ringFrames_ * SamplesPerFrame(layout_)), inputLatency,
            outputLatency);
    });
}

// Expects mutex_ held and the device open. It takes the PCM's lock itself, so callers choose the
// layout before they take that lock.
bool CAlsaDriver::TestLayout(AlsaLayout layout, unsigned alsaRate)
{
    // A rate of 0 must stop here, because Restrict would read it as any rate.
    if (alsaRate == 0 || std::find(layouts_.begin(), layouts_.end(), layout) == layouts_.end())
        return false;
    HwParams p;
    std::lock_guard lock(pcm_->mutex);
    return p.Valid() && Restrict(pcm_->pcm, p.get(), FormatOf(layout), alsaRate);
}

// Takes the first layout of the table that the device accepts at this rate. The caller's layout is
// written on success and left alone otherwise.
bool CAlsaDriver::ChooseLayout(double rate, AlsaLayout& layout)
{
    if (dsd_) {
        // The ALSA rate is worked out anew for each container width, so a rate that is not whole
        // in one layout may still fit a narrower one.
        for (const auto& f : kDsdLayouts)
            if (TestLayout(f.layout, AlsaRateOf(rate, f.layout))) {
                layout = f.layout;
                return true;
            }
        return false;
    }
    for (const auto& f : kPcmLayouts) {
        // Narrower layouts only for data that fit them.
        if (sourceBits_ > LayoutBits(f.layout))
            continue;
        if (TestLayout(f.layout, AlsaRateOf(rate, f.layout))) {
            layout = f.layout;
            return true;
        }
    }
    return false;
}

ASIOError CAlsaDriver::getBufferSize(AsioLong* minSize, AsioLong* maxSize, AsioLong* preferredSize,
                                     AsioLong* granularity)
{
    std::lock_guard lock(mutex_);
    if (!pcm_)
        return ASE_NotPresent;
    // A rate the device refuses still gets an answer, worked out for the widest layout of the
    // current format.
    AlsaLayout layout = layout_;
    if (!ChooseLayout(rate_, layout))
        layout = dsd_ ? AlsaLayout::DsdU32Be : AlsaLayout::S32Le;
    const unsigned spf = SamplesPerFrame(layout);
    const unsigned alsaRate = AlsaRateOf(rate_, layout);
    snd_pcm_uframes_t lo = 16;
    snd_pcm_uframes_t hi = 16384;
    // The division rounds up, so a preferred period lasts at least its share of a second; 16
    // frames is the floor.
    snd_pcm_uframes_t preferred =
        std::max<snd_pcm_uframes_t>(lo, (alsaRate + kPeriodsPerSecond - 1) / kPeriodsPerSecond);
    HwParams p;
    {
        std::lock_guard pcmLock(pcm_->mutex);
        int dir = 0;
        if (p.Valid() && Restrict(pcm_->pcm, p.get(), FormatOf(layout), alsaRate)) {
            // If the queries fail, or the configuration is refused, lo and hi keep the defaults
            // set above.
            snd_pcm_hw_params_get_period_size_min(p.get(), &lo, &dir);
            snd_pcm_hw_params_get_period_size_max(p.get(), &hi, &dir);
            // Two periods at least make a double buffer.
            unsigned two = 2;
            snd_pcm_hw_params_set_periods_min(pcm_->pcm, p.get(), &two, nullptr);
            // near goes in as the wish and comes back as the closest period the device has; a
            // failed call leaves preferred as it was.
            snd_pcm_uframes_t near = preferred;
            dir = 0;
            if (snd_pcm_hw_params_set_period_size_near(pcm_->pcm, p.get(), &near, &dir) >= 0)
                preferred = near;
        }
    }
    lo = std::max<snd_pcm_uframes_t>(lo, 1);
    // The cap is 1048576 frames, which is 33554432 samples with 32-bit DSD containers.
    hi = std::clamp<snd_pcm_uframes_t>(hi, lo, snd_pcm_uframes_t(1) << 20);
    preferred = std::clamp(preferred, lo, hi);
    // Frames become host samples here. The granularity of one container matches the divisibility
    // check in createBuffers.
    return AsioDriverBase::BufferSizes(
        static_cast<AsioLong>(lo * spf), static_cast<AsioLong>(hi * spf),
        static_cast<AsioLong>(preferred * spf), static_cast<AsioLong>(spf), minSize, maxSize,
        preferredSize, granularity);
}

ASIOError CAlsaDriver::canSampleRate(ASIOSampleRate rate)
{
    // A pure question: the layout found is dropped and neither the rate nor the layout of the
    // driver changes.
    return WhenOpen([&] {
        AlsaLayout layout;
        return ChooseLayout(rate, layout) ? ASE_OK : ASE_NoClock;
    });
}

ASIOError CAlsaDriver::getSampleRate(ASIOSampleRate* rate)
{
    return WhenOpen([&] {
        if (rate == nullptr)
            return ASE_InvalidParameter;
        *rate = rate_;
        return ASE_OK;
    });
}

ASIOError CAlsaDriver::setSampleRate(ASIOSampleRate rate)
{
    std::lock_guard lock(mutex_);
    if (!pcm_)
        return ASE_NotPresent;
    AlsaLayout layout;
    if (!ChooseLayout(rate, layout))
        return ASE_NoClock;
    // The layout is compared too, because new source bits or a new format can change the choice at
    // the same rate. An unchanged pair is accepted even while buffers exist.
    if (rate == rate_ && layout == layout_)
        return ASE_OK;
    if (buffers_ || (run_ && !run_->Ended()))
        return ASE_InvalidMode;  // the stream is set up for the old rate
    rate_ = rate;
    layout_ = layout;
    return ASE_OK;
}

ASIOError CAlsaDriver::getClockSources(ASIOClockSource* clocks, AsioLong* numSources)
{
    return AsioDriverBase::ClockSources(clocks, numSources, "Internal");
}

ASIOError CAlsaDriver::setClockSource(AsioLong reference)
{
    return AsioDriverBase::SetClockSource(reference);
}

ASIOError CAlsaDriver::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp)
{
    // Takes no lock: the position is read from atomics, so the host can ask from inside its buffer
    // switch without waiting for another call.
    return AsioDriverBase::PositionOf(*position_, position, timeStamp);
}

ASIOError CAlsaDriver::getChannelInfo(ASIOChannelInfo* info)
{
    // The host sees one sample type per format whatever container the device takes; the conversion
    // to the device's layout comes later. Without buffers no channel counts as active.
    return WhenOpen([&] {
        return AsioDriverBase::NumberedChannelInfo(info, channels_,
                                                   buffers_ ? &buffers_->channels : nullptr,
                                                   dsd_ ? ASIOSTDSDInt8MSB1 : ASIOSTInt32LSB);
    });
}

// Works on local values while it configures the PCM and allocates memory, and stores them in the
// members once nothing can fail any more. The stored values are what start() passes to the run.
ASIOError CAlsaDriver::createBuffers(ASIOBufferInfo* bufferInfos, AsioLong numChannels,
                                     AsioLong bufferSize, ASIOCallbacks* callbacks)
{
    if (bufferInfos == nullptr || numChannels < 1 || !AsioDriverBase::CallbacksUsable(callbacks))
        return ASE_InvalidParameter;
    // Asked before the lock: the host's answer may call into the driver.
    const bool useTimeInfo = AsioDriverBase::HostWantsTimeInfo(callbacks);
    std::unique_lock lock(mutex_);
    if (!pcm_)
        return ASE_NotPresent;
    if (numChannels > channels_)
        return ASE_InvalidParameter;
    if (run_ && !run_->Ended())
        return ASE_InvalidMode;
    // A run that ended by itself is still held and has to be joined before the PCM is configured
    // again.
    if (run_)
        StopRun(lock);
    // The carry is handed from one run to the next, so it is emptied here to keep a start on the
    // new buffers from taking over anything older.
    carry_->Clear();
    std::vector<AsioLong> used;
    if (const ASIOError e = AsioDriverBase::CheckOutputBuffers(bufferInfos, numChannels, channels_,
                                                               ASE_InvalidMode, used);
        e != ASE_OK)
        return e;
    // Chosen afresh, because the source bits may have changed since the rate was set.
    AlsaLayout layout = layout_;
    if (!ChooseLayout(rate_, layout)) {
        error_ = "the device does not take " + std::to_string(std::llround(rate_)) + " Hz";
        return ASE_NoClock;
    }
    const unsigned spf = SamplesPerFrame(layout);
    // A half must fill whole containers: with 32-bit DSD 4096 samples make a period of 128 frames,
    // while 4100 are refused.
    if (bufferSize < 1 || bufferSize % AsioLong(spf) != 0 || (dsd_ && bufferSize % 8 != 0))
        return ASE_InvalidParameter;
    const auto period = static_cast<snd_pcm_uframes_t>(bufferSize / AsioLong(spf));
    const unsigned alsaRate = AlsaRateOf(rate_, layout);
    // The frame must reach the highest channel asked for, so channels 0, 1 and 5 need 6. used is
    // not empty here, since numChannels is at least 1.
    const unsigned needed = static_cast<unsigned>(*std::max_element(used.begin(), used.end()) + 1);

    snd_pcm_uframes_t ring = 0;
    unsigned deviceChannels = needed;
    std::vector<unsigned> slots;
    {
        std::lock_guard pcmLock(pcm_->mutex);
        snd_pcm_t* pcm = pcm_->pcm;
        // The old stream is stopped and its configuration released before a new one is set. The
        // results are ignored because a freshly opened PCM has neither.
        snd_pcm_drop(pcm);
        snd_pcm_hw_free(pcm);
        HwParams p;
        if (!p.Valid() || !Restrict(pcm, p.get(), FormatOf(layout), alsaRate)) {
            error_ = std::string("the device refuses ") + LayoutName(layout);
            return ASE_NoClock;
        }
        // The fewest channels the device takes that hold every buffer, and
        // among those that do, the fewest with a slot for each output's
        // speaker where the device tells its positions per count.
        unsigned minChannels = 1;
        snd_pcm_hw_params_get_channels_min(p.get(), &minChannels);
        // Two outputs on a device that starts at 8 channels begin the search at 8. A search that
        // finds nothing runs past channels_ and is caught below.
        deviceChannels = std::max(needed, minChannels);
        while (deviceChannels <= unsigned(channels_) &&
               snd_pcm_hw_params_test_channels(pcm, p.get(), deviceChannels) != 0)
            ++deviceChannels;
        if (const unsigned speakers =
                SpeakerCount(pcm, p.get(), needed, deviceChannels, unsigned(channels_));
            speakers != 0)
            deviceChannels = speakers;
        if (deviceChannels > unsigned(channels_) ||
            snd_pcm_hw_params_set_channels(pcm, p.get(), deviceChannels) < 0 ||
            snd_pcm_hw_params_set_period_size(pcm, p.get(), period, 0) < 0) {
            error_ = "the device does not take buffers of " + std::to_string(bufferSize);
            return ASE_InvalidParameter;
        }
        unsigned periods = kRingPeriods;
        int dir = 0;
        unsigned two = 2;
        // The lower bound goes in before the wish for kRingPeriods, so the nearest count the
        // device offers cannot fall to a single period.
        snd_pcm_hw_params_set_periods_min(pcm, p.get(), &two, &dir);
        dir = 0;
        // The ring size is read back after the configuration is installed, because the device may
        // have settled on another number of periods.
        if (snd_pcm_hw_params_set_periods_near(pcm, p.get(), &periods, &dir) < 0 ||
            snd_pcm_hw_params(pcm, p.get()) < 0 ||
            snd_pcm_hw_params_get_buffer_size(p.get(), &ring) < 0 || ring < 2 * period) {
            error_ = "the device refuses the stream configuration";
            return ASE_InvalidParameter;
        }
        // This block lives on the stack until the function returns and is not freed by hand.
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        // With the start threshold at the ring size, playback starts by itself once the ring is
        // full. The same stop threshold reports an underrun when the ring has run empty, and
        // avail_min wakes a poll when a whole period is free.
        if (snd_pcm_sw_params_current(pcm, sw) < 0 ||
            snd_pcm_sw_params_set_start_threshold(pcm, sw, ring) < 0 ||
            snd_pcm_sw_params_set_stop_threshold(pcm, sw, ring) < 0 ||
            snd_pcm_sw_params_set_avail_min(pcm, sw, period) < 0 ||
            snd_pcm_sw_params(pcm, sw) < 0) {
            error_ = "the device refuses the start and wake-up settings";
            return ASE_InvalidParameter;
        }
        // The device's own order of speakers, when it tells it.
        std::vector<unsigned> positions;
        // Asked after the configuration is installed, since the map depends on the channel count
        // in use. ALSA allocates it and the caller frees it.
        if (snd_pcm_chmap_t* map = snd_pcm_get_chmap(pcm)) {
            for (unsigned i = 0; i < map->channels; ++i)
                positions.push_back(map->pos[i] & SND_CHMAP_POSITION_MASK);
            std::free(map);
        }
        // A map that does not cover each device channel is dropped, and AlsaChannelSlots then
        // sends channel c to slot c.
        if (positions.size() != deviceChannels)
            positions.clear();
        slots = AlsaChannelSlots(needed, positions);
    }

    auto buffers = std::make_shared<CAlsaBuffers>();
    buffers->halfBytes =
        AsioBufferHalfBytes(dsd_ ? ASIOSTDSDInt8MSB1 : ASIOSTInt32LSB, std::size_t(bufferSize));
    buffers->channels = used;
    // One block holds two halves for each requested channel: with halves of 4096 bytes, two
    // channels take 16384.
    buffers->memory = CPageBuffer(buffers->halfBytes * 2 * used.size());
    if (!buffers->memory.Valid())
        return ASE_NoMemory;
    // Halves are numbered by the order of the request, not by channel number; buffers->channels
    // holds the channel for each index.
    for (AsioLong i = 0; i < numChannels; ++i) {
        bufferInfos[i].buffers[0] = buffers->Half(std::size_t(i), 0);
        bufferInfos[i].buffers[1] = buffers->Half(std::size_t(i), 1);
    }
    buffers_ = std::move(buffers);
    bufferSize_ = bufferSize;
    layout_ = layout;
    deviceChannels_ = deviceChannels;
    // Worked out before slots is moved into the member below.
    const bool reordered = !std::is_sorted(slots.begin(), slots.end());
    std::string order;
    for (const unsigned slot : slots)
        order += (order.empty() ? "" : " ") + std::to_string(slot);
    slots_ = std::move(slots);
    periodFrames_ = period;
    ringFrames_ = ring;
    // The pointer is kept and not the table behind it, so the host must keep its callbacks alive
    // until the buffers are disposed of.
    callbacks_ = callbacks;
    useTimeInfo_ = useTimeInfo;
    error_.clear();
    // The log line is written without the lock, so other calls need not wait for it.
    lock.unlock();
    std::string line = "open " + pcmName_ + " " + LayoutName(layout) + " " +
                       std::to_string(alsaRate) + " Hz " + std::to_string(deviceChannels) +
                       " channels, period " + std::to_string(period) + ", ring " +
                       std::to_string(ring);
    if (!dsd_ && layout != AlsaLayout::S32Le)
        line += " (the device takes no S32_LE)";
    if (reordered)
        line += ", outputs to slots " + order;
    AppendAlsaLog(line);
    return ASE_OK;
}

ASIOError CAlsaDriver::disposeBuffers()
{
    std::unique_lock lock(mutex_);
    if (!pcm_)
        return ASE_NotPresent;
    if (!buffers_)
        return ASE_InvalidMode;
    // The run keeps the buffers until its thread is done with them.
    const bool detached = run_.DetachInsideCallback([](CAlsaRun& run) { run.Detach(); });
    if (!detached)
        StopRun(lock);
    carry_->Clear();
    // Drops the driver's share; a detached run that still holds one keeps the memory alive.
    buffers_.reset();
    callbacks_ = nullptr;
    // The configuration is released when no run can still be playing on it. A detached run goes on
    // using the PCM until its thread ends.
    if (!detached && !run_) {
        std::lock_guard pcmLock(pcm_->mutex);
        snd_pcm_hw_free(pcm_->pcm);
    }
    return ASE_OK;
}

ASIOError CAlsaDriver::future(AsioLong selector, void* opt)
{
    std::lock_guard lock(mutex_);
    if (!pcm_)
        return ASE_NotPresent;
    switch (selector) {
        // Both selectors pass the same checks, and kAsioSetIoFormat alone goes on to change
        // anything.
        case kAsioCanDoIoFormat:
        case kAsioSetIoFormat: {
            auto* format = static_cast<ASIOIoFormat*>(opt);
            if (format == nullptr)
                return ASE_InvalidParameter;
            const bool dsd = format->FormatType == kASIODSDFormat;
            if (!dsd && format->FormatType != kASIOPCMFormat)
                return ASE_NotPresent;
            const bool offered = std::any_of(layouts_.begin(), layouts_.end(),
                                             [dsd](AlsaLayout l) { return IsDsdLayout(l) == dsd; });
            if (!offered)
                return ASE_NotPresent;
            if (selector == kAsioSetIoFormat && dsd != dsd_) {
                if (buffers_)
                    return ASE_InvalidMode;  // the buffers were made for the other format
                dsd_ = dsd;
                // A starting value for the new format; setSampleRate and createBuffers replace it
                // with a layout the device accepts.
                layout_ = dsd ? AlsaLayout::DsdU32Be : AlsaLayout::S32Le;
            }
            return ASE_SUCCESS;
        }
        case kAsioGetIoFormat: {
            auto* format = static_cast<ASIOIoFormat*>(opt);
            if (format == nullptr)
                return ASE_InvalidParameter;
            format->FormatType = dsd_ ? kASIODSDFormat : kASIOPCMFormat;
            return ASE_SUCCESS;
        }
        case kVelmarPauseNextStop:
            // Remembered for one stop(), which reads and clears it.
            pauseNextStop_ = true;
            return ASE_SUCCESS;
        case kVelmarSetSourceBits: {
            const auto* bits = static_cast<const AsioLong*>(opt);
            if (bits == nullptr || *bits < 0 || *bits > 64)
                return ASE_InvalidParameter;
            // Takes effect the next time a layout is chosen; buffers that already exist keep
            // theirs.
            sourceBits_ = static_cast<unsigned>(*bits);
            return ASE_SUCCESS;
        }
        default:
            return ASE_InvalidParameter;
    }
}

ASIOError CAlsaDriver::outputReady()
{
    // The half goes out as soon as the buffer switch returns.
    return ASE_OK;
}

ASIOError CAlsaDriver::start()
{
    std::unique_lock lock(mutex_);
    if (!pcm_)
        return ASE_NotPresent;
    if (!buffers_)
        return ASE_InvalidMode;
    if (run_.Running())
        return ASE_OK;
    if (run_) {
        // Waiting here would make the run's thread wait for its own end.
        if (run_->OnCallbackThread())
            return ASE_InvalidMode;  // still stopping inside the buffer switch
        // Read before StopRun, which lets go of the run.
        const bool lost = run_->DeviceLost();
        StopRun(lock);
        if (lost) {
            error_ = "the device is no longer there";
            return ASE_HWMalfunction;
        }
        // StopRun released the lock while it waited, so another thread may have disposed of the
        // buffers or started a new run.
        if (!buffers_)
            return ASE_InvalidMode;
        if (run_)
            return ASE_OK;  // another thread started meanwhile
    }
    // The run gets shared ownership of the PCM and the buffers, which lets it finish after the
    // driver has dropped its own.
    AlsaRunSetup setup;
    setup.pcm = pcm_;
    setup.buffers = buffers_;
    setup.stats = stats_;
    setup.position = position_;
    setup.carry = carry_;
    setup.callbacks = callbacks_;
    setup.useTimeInfo = useTimeInfo_;
    setup.rate = rate_;
    setup.layout = layout_;
    setup.deviceChannels = deviceChannels_;
    setup.slots = slots_;
    setup.periodFrames = periodFrames_;
    setup.bufferFrames = ringFrames_;
    setup.samplesPerFrame = SamplesPerFrame(layout_);
    std::string error;
    run_ = CAlsaRun::Start(std::move(setup), error);
    if (!run_) {
        error_ = error;
        return ASE_HWMalfunction;
    }
    return ASE_OK;
}

void CAlsaDriver::StopRun(std::unique_lock<std::mutex>& lock)
{
    // The lock must be held on entry and is held again on return. The run's error is kept only if
    // no earlier one is stored.
    run_.Stop(lock, [this](CAlsaRun& run) {
        if (error_.empty())
            error_ = run.Error();
    });
}

ASIOError CAlsaDriver::stop()
{
    std::unique_lock lock(mutex_);
    if (!pcm_)
        return ASE_NotPresent;
    // Cleared as it is read, so one pause request covers one stop even when no run exists.
    const bool pause = std::exchange(pauseNextStop_, false);
    // Told before the stop request below, so the run knows what to do with its queue by the time
    // it ends.
    if (run_)
        run_->KeepQueuedAtEnd(pause);
    else if (!pause)
        carry_->Clear();  // a stop while paused: the next start begins afresh
    // Inside the buffer switch the stop is merely requested and the run stays held; a later start,
    // stop or dispose joins it.
    if (!run_.RequestStopInsideCallback())
        StopRun(lock);
    return ASE_OK;
}

}  // namespace velmar
