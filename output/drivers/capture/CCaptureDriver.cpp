/*
 * Presents an output-only ASIO device whose sound goes to a capture folder instead of to hardware.
 * The host calls init(), may choose a format and a rate, then makes buffers, and start() copies
 * those settings into a CCaptureRun that works with the shared buffers and position. mutex_ guards
 * the settings, the buffers and the run, while initialized_ is atomic and read without it. Calls
 * from inside the buffer switch take their own path, because there the run can be asked to stop or
 * detached but not waited for.
 */
#include "output/drivers/capture/CCaptureDriver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "output/AsioSampleSize.h"
#include "output/drivers/capture/CaptureLog.h"
#include "platform/AppFolders.h"

namespace velmar {
namespace {

ASIOSampleType SampleTypeOf(CaptureKind kind)
{
    return kind == CaptureKind::Pcm ? ASIOSTInt32LSB : ASIOSTDSDInt8MSB1;
}

// kAsioSetIoFormat needs this check first, as it afterwards takes whatever is not DSD for PCM.
bool KnownFormat(ASIOIoFormatType type)
{
    return type == kASIOPCMFormat || type == kASIODSDFormat;
}

}  // namespace

// By the time folder_ is set the parameter has been moved from, so it reads options_; this needs
// options_ declared before folder_ in the class.
CCaptureDriver::CCaptureDriver(CaptureOptions options)
    : options_(std::move(options)),
      folder_(options_.folder.empty() ? DefaultFolder() : options_.folder)
{
}

CCaptureDriver::~CCaptureDriver()
{
    std::unique_lock lock(mutex_);
    // Destroyed from inside the buffer switch: the run finishes by itself.
    if (run_.DetachInsideCallback(
            [this](CCaptureRun& run) { run.Detach(buffers_ ? "close" : ""); }))
        return;
    StopRun(lock);
    // disposeBuffers() clears buffers_ and sees to its own "close", so only buffers still held
    // need one here.
    if (buffers_)
        AppendCaptureLog(folder_, "close");
}

std::filesystem::path CCaptureDriver::DefaultFolder()
{
    return DataFolder() / "capture";
}

// At 44100 the 50 ms are 2205 samples, which are then rounded up to a multiple of
// kBufferGranularity.
AsioLong CCaptureDriver::PreferredBufferSize(double rate)
{
    // The negated comparison sends NaN this way too, along with zero and negative rates.
    if (!(rate > 0))
        return kMinBufferSize;
    // 50 ms: a switch and a write cost the same for any length, and a
    // file has no latency to keep short.
    const double half = std::ceil(rate / 20.0 / kBufferGranularity) * kBufferGranularity;
    return static_cast<AsioLong>(std::clamp(half, double(kMinBufferSize), double(kMaxBufferSize)));
}

// Takes mutex_ itself, so it must not be called with the lock held; start() and StopRun() write
// error_ directly for that reason.
void CCaptureDriver::SetError(const std::string& text)
{
    std::lock_guard lock(mutex_);
    error_ = text;
}

ASIOBool CCaptureDriver::init(void*)
{
    if (!EnsureFolder(folder_)) {
        SetError("cannot create the capture folder " + folder_.string() + ": " +
                 std::strerror(errno));
        return ASIOFalse;
    }
    // Set only once the folder exists, so after a failed first init() the calls that check the
    // flag keep answering ASE_NotPresent.
    initialized_.store(true);
    return ASIOTrue;
}

void CCaptureDriver::getDriverName(std::span<char, kAsioNameLength> name)
{
    AsioDriverBase::CopyText(name.data(), name.size(), options_.name);
}

void CCaptureDriver::getErrorMessage(std::span<char, kAsioErrorMessageLength> text)
{
    std::lock_guard lock(mutex_);
    std::string error = error_;
    // The driver's own error goes first; a run's error shows only while none is stored. StopRun()
    // copies it into error_, so the text outlives the run.
    if (run_ && error.empty())
        error = run_->Error();
    AsioDriverBase::CopyText(text.data(), text.size(), error);
}

ASIOError CCaptureDriver::getChannels(AsioLong* numInputChannels, AsioLong* numOutputChannels)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    return AsioDriverBase::Channels(options_.channels, numInputChannels, numOutputChannels);
}

ASIOError CCaptureDriver::getLatencies(AsioLong* inputLatency, AsioLong* outputLatency)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::lock_guard lock(mutex_);
    // Before there are buffers, the answer assumes the host will take the preferred size.
    return AsioDriverBase::Latencies(buffers_ ? buffers_->frames : PreferredBufferSize(rate_),
                                     inputLatency, outputLatency);
}

ASIOError CCaptureDriver::getBufferSize(AsioLong* minSize, AsioLong* maxSize,
                                        AsioLong* preferredSize, AsioLong* granularity)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::lock_guard lock(mutex_);
    return AsioDriverBase::BufferSizes(kMinBufferSize, kMaxBufferSize, PreferredBufferSize(rate_),
                                       kBufferGranularity, minSize, maxSize, preferredSize,
                                       granularity);
}

ASIOError CCaptureDriver::canSampleRate(ASIOSampleRate rate)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    // Both limits are included, and NaN fails the comparison and gives ASE_NoClock. The range is
    // the same for PCM and DSD.
    return rate >= options_.minRate && rate <= options_.maxRate ? ASE_OK : ASE_NoClock;
}

ASIOError CCaptureDriver::getSampleRate(ASIOSampleRate* rate)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    if (rate == nullptr)
        return ASE_InvalidParameter;
    std::lock_guard lock(mutex_);
    *rate = rate_;
    return ASE_OK;
}

ASIOError CCaptureDriver::setSampleRate(ASIOSampleRate rate)
{
    if (const ASIOError e = canSampleRate(rate); e != ASE_OK)
        return e;
    std::lock_guard lock(mutex_);
    // A run took its rate at start() and would not see a change. Buffers alone do not stand in the
    // way, as their size is counted in samples.
    if (run_ && !run_->Ended())
        return ASE_InvalidMode;
    rate_ = rate;
    return ASE_OK;
}

ASIOError CCaptureDriver::getClockSources(ASIOClockSource* clocks, AsioLong* numSources)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    return AsioDriverBase::ClockSources(clocks, numSources, "Internal");
}

ASIOError CCaptureDriver::setClockSource(AsioLong reference)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    return AsioDriverBase::SetClockSource(reference);
}

ASIOError CCaptureDriver::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    // Read without mutex_: position_ is the same object that start() hands to the run.
    return AsioDriverBase::PositionOf(*position_, position, timeStamp);
}

ASIOError CCaptureDriver::getChannelInfo(ASIOChannelInfo* info)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::lock_guard lock(mutex_);
    return AsioDriverBase::NumberedChannelInfo(
        info, options_.channels, buffers_ ? &buffers_->channels : nullptr, SampleTypeOf(kind_));
}

// The new buffers are built aside and replace buffers_ only once their memory is valid, so a
// refused call leaves the former ones in place.
ASIOError CCaptureDriver::createBuffers(ASIOBufferInfo* bufferInfos, AsioLong numChannels,
                                        AsioLong bufferSize, ASIOCallbacks* callbacks)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    if (bufferInfos == nullptr || numChannels < 1 || numChannels > options_.channels ||
        !AsioDriverBase::CallbacksUsable(callbacks))
        return ASE_InvalidParameter;
    // The host's own answer decides which buffer switch it wants; it is asked
    // before the lock, as its answer may call into the driver.
    const bool useTimeInfo = AsioDriverBase::HostWantsTimeInfo(callbacks);
    // Only an exact 1 counts as yes. A paced capture is never data paced, whatever the host would
    // answer.
    const bool dataPaced =
        options_.pace == 0 && callbacks->asioMessage != nullptr &&
        callbacks->asioMessage(kAsioSelectorSupported, kVelmarNextHalfReady, nullptr, nullptr) == 1;
    std::unique_lock lock(mutex_);
    // DSD samples are single bits, so a half must fill whole bytes: 4100 samples would leave 4
    // bits over. The check reads kind_ and so has to wait for the lock.
    if (bufferSize < kMinBufferSize || bufferSize > kMaxBufferSize ||
        (kind_ == CaptureKind::Dsd && bufferSize % 8 != 0))
        return ASE_InvalidParameter;
    std::vector<AsioLong> used;
    // An output-only device: an input buffer is a wrong mode.
    if (const ASIOError e = AsioDriverBase::CheckOutputBuffers(
            bufferInfos, numChannels, options_.channels, ASE_InvalidMode, used);
        e != ASE_OK)
        return e;
    if (run_ && !run_->Ended())
        return ASE_InvalidMode;
    // A run that ended by itself is still held here; StopRun() clears it away and keeps its error.
    if (run_)
        StopRun(lock);

    auto buffers = std::make_shared<CCaptureBuffers>();
    buffers->kind = kind_;
    buffers->frames = bufferSize;
    buffers->halfBytes = AsioBufferHalfBytes(SampleTypeOf(kind_), std::size_t(bufferSize));
    buffers->channels = used;
    // Memory follows the channel number, not the order of the host's list. If the host lists
    // channels 1 and 0, its first entry gets the buffers at index 1 and its second those at index
    // 0.
    std::sort(buffers->channels.begin(), buffers->channels.end());
    // One block holds two halves per channel: with 4096 bytes a half, two channels take 4096 * 2 *
    // 2 = 16384 bytes.
    buffers->memory = CPageBuffer(buffers->halfBytes * 2 * used.size());
    if (!buffers->memory.Valid())
        return ASE_NoMemory;
    for (AsioLong i = 0; i < numChannels; ++i) {
        const auto at = std::find(buffers->channels.begin(), buffers->channels.end(),
                                  bufferInfos[i].channelNum) -
                        buffers->channels.begin();
        bufferInfos[i].buffers[0] = buffers->Half(std::size_t(at), 0);
        bufferInfos[i].buffers[1] = buffers->Half(std::size_t(at), 1);
    }
    const bool hadBuffers = buffers_ != nullptr;
    // New buffers start with the whole stream as music, so a range has to be set after
    // createBuffers() or it is lost here.
    musicFirst_ = 0;
    musicEnd_ = kNoMusicEnd;
    buffers_ = std::move(buffers);
    callbacks_ = callbacks;
    useTimeInfo_ = useTimeInfo;
    dataPaced_ = dataPaced;
    const std::string kind = kind_ == CaptureKind::Pcm ? "pcm" : "dsd";
    // Copied under the lock, because the log is written after it is released.
    const double rate = rate_;
    lock.unlock();
    // Buffers replaced without disposeBuffers() get their "close" before the new "open", which
    // keeps the log's pairs in order.
    if (hadBuffers)
        AppendCaptureLog(folder_, "close");
    // Gives for example "open 44100 pcm 2 4096": rate, kind, channels, samples per half.
    AppendCaptureLog(folder_, "open " + std::to_string(std::llround(rate)) + " " + kind + " " +
                                  std::to_string(numChannels) + " " + std::to_string(bufferSize));
    return ASE_OK;
}

ASIOError CCaptureDriver::disposeBuffers()
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::unique_lock lock(mutex_);
    if (!buffers_)
        return ASE_InvalidMode;
    // The run keeps the buffers until its thread is done with them.
    if (run_.DetachInsideCallback([](CCaptureRun& run) { run.Detach("close"); })) {
        // The run was handed the word "close", so no line is written here.
        buffers_.reset();
        callbacks_ = nullptr;
        return ASE_OK;
    }
    StopRun(lock);
    buffers_.reset();
    callbacks_ = nullptr;
    lock.unlock();
    AppendCaptureLog(folder_, "close");
    return ASE_OK;
}

// Success is ASE_SUCCESS here, a different value from the ASE_OK of the other calls.
ASIOError CCaptureDriver::future(AsioLong selector, void* opt)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    auto* format = static_cast<ASIOIoFormat*>(opt);
    switch (selector) {
        case kAsioCanDoIoFormat:
            if (format == nullptr)
                return ASE_InvalidParameter;
            return KnownFormat(format->FormatType) ? ASE_SUCCESS : ASE_NotPresent;
        case kAsioSetIoFormat: {
            if (format == nullptr)
                return ASE_InvalidParameter;
            if (!KnownFormat(format->FormatType))
                return ASE_NotPresent;
            std::lock_guard lock(mutex_);
            // Setting the format already in force passes even while buffers exist.
            const CaptureKind kind =
                format->FormatType == kASIODSDFormat ? CaptureKind::Dsd : CaptureKind::Pcm;
            // The buffers were made for the other format.
            if (buffers_ && kind != kind_)
                return ASE_InvalidMode;
            kind_ = kind;
            return ASE_SUCCESS;
        }
        case kAsioGetIoFormat: {
            if (format == nullptr)
                return ASE_InvalidParameter;
            std::lock_guard lock(mutex_);
            format->FormatType = kind_ == CaptureKind::Dsd ? kASIODSDFormat : kASIOPCMFormat;
            return ASE_SUCCESS;
        }
        case kVelmarMusicRange: {
            // Only the unpaced capture renders; the paced one records what a
            // DAC would receive.
            if (options_.pace != 0)
                return ASE_NotPresent;
            const auto* range = static_cast<const VelmarMusicRange*>(opt);
            if (range == nullptr)
                return ASE_InvalidParameter;
            // The host's end value is passed on unconverted, so both constants for an open end
            // must be equal.
            static_assert(kVelmarMusicToTheStop == kNoMusicEnd);
            SetMusicRange(range->first, range->end);
            return ASE_SUCCESS;
        }
        default:
            return ASE_InvalidParameter;
    }
}

ASIOError CCaptureDriver::outputReady()
{
    return initialized_.load() ? ASE_OK : ASE_NotPresent;
}

ASIOError CCaptureDriver::start()
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::unique_lock lock(mutex_);
    if (!buffers_)
        return ASE_InvalidMode;
    // Starting a running capture again succeeds and changes nothing.
    if (run_.Running())
        return ASE_OK;
    if (run_) {
        if (run_->OnCallbackThread())
            return ASE_InvalidMode;  // still stopping: the host's buffer switch is in progress
        StopRun(lock);
        // StopRun() can let go of the lock while it waits, so the buffers and the run are checked
        // again.
        if (!buffers_)
            return ASE_InvalidMode;
        if (run_)
            return ASE_OK;  // another thread started meanwhile
    }
    // The folder may have been removed since init().
    if (!EnsureFolder(folder_)) {
        error_ = "cannot create the capture folder " + folder_.string();
        return ASE_HWMalfunction;
    }
    CaptureRunSetup setup;
    setup.folder = folder_;
    setup.buffers = buffers_;
    setup.callbacks = callbacks_;
    setup.useTimeInfo = useTimeInfo_;
    setup.rate = rate_;
    setup.pace = options_.pace;
    setup.dataPaced = dataPaced_;
    setup.position = position_;
    setup.rf64Above = options_.rf64Above;
    // A paced run keeps the setup's default range.
    if (options_.pace == 0) {
        setup.musicFirst = musicFirst_;
        setup.musicEnd = musicEnd_;
    }
    std::string error;
    run_ = CCaptureRun::Start(std::move(setup), error);
    if (!run_) {
        error_ = error;
        lock.unlock();
        AppendCaptureLog(folder_, "error " + error);
        return ASE_HWMalfunction;
    }
    // An old text left here would hide the new run's error, both in getErrorMessage() and in
    // StopRun().
    error_.clear();
    return ASE_OK;
}

// Kept for the next start() and passed to a run already there. The stored range survives stop()
// and start(), until createBuffers() resets it.
void CCaptureDriver::SetMusicRange(std::uint64_t first, std::uint64_t end)
{
    std::lock_guard lock(mutex_);
    musicFirst_ = first;
    musicEnd_ = end;
    if (run_ && options_.pace == 0)
        run_->SetMusicRange(first, end);
}

// Call with the lock held. The run's error is taken over only if none is stored, so the first one
// stays.
void CCaptureDriver::StopRun(std::unique_lock<std::mutex>& lock)
{
    run_.Stop(lock, [this](CCaptureRun& run) {
        if (error_.empty())
            error_ = run.Error();
    });
}

ASIOError CCaptureDriver::stop()
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::unique_lock lock(mutex_);
    // Inside the buffer switch the stop is only requested, since the run's thread cannot wait for
    // its own end. run_ stays set, and a later start() from another thread clears it away.
    if (!run_.RequestStopInsideCallback())
        StopRun(lock);
    return ASE_OK;
}

}  // namespace velmar
