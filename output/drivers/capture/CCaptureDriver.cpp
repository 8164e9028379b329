/*
 * An output driver without a device: it answers the host's queries from its options and hands its
 * buffers and a capture folder to a CCaptureRun, which works on a thread of its own. After init
 * the host sets rate and format, calls createBuffers, then start and stop as often as it likes,
 * and disposeBuffers at the end. Rate, format, buffers, callbacks and run are guarded by mutex_.
 * Calls that arrive from inside a buffer switch take a separate path, since the run's thread
 * cannot wait for itself. Opening and closing buffers is noted in the capture log.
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

// Cuts the text to fit and always terminates it: with N = 32, a 40-character text keeps its first
// 31. Bytes behind the terminator are left as they were.
template <std::size_t N>
void CopyText(std::span<char, N> to, const std::string& text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(to.data(), text.data(), n);
    to[n] = '\0';
}

// Both the buffer size and the type told to the host come from here, so the two agree. DSD carries
// eight one-bit samples in a byte, the first in the highest bit.
ASIOSampleType SampleTypeOf(CaptureKind kind)
{
    return kind == CaptureKind::Pcm ? ASIOSTInt32LSB : ASIOSTDSDInt8MSB1;
}

// Shared by the query and the set call in future, so a format reported as possible is not refused
// there as unknown.
bool KnownFormat(ASIOIoFormatType type)
{
    return type == kASIOPCMFormat || type == kASIODSDFormat;
}

}  // namespace

// The folder is read from options_, as the parameter has been moved from by then; options_ must
// therefore be declared before folder_ in the class.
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
    // On any other thread the run is stopped first, so the close line comes after it.
    StopRun(lock);
    if (buffers_)
        AppendCaptureLog(folder_, "close");
}

std::filesystem::path CCaptureDriver::DefaultFolder()
{
    return DataFolder() / "capture";
}

// Rounds 50 ms up to the granularity. At 44100 Hz that is 2205 samples, which a granularity of 8
// would turn into 2208. The negated test also catches a NaN rate.
AsioLong CCaptureDriver::PreferredBufferSize(double rate)
{
    if (!(rate > 0))
        return kMinBufferSize;
    // 50 ms: a switch and a write cost the same for any length, and a
    // file has no latency to keep short.
    const double half = std::ceil(rate / 20.0 / kBufferGranularity) * kBufferGranularity;
    // Clamped while still a double, so a huge rate cannot overflow the integer.
    return static_cast<AsioLong>(std::clamp(half, double(kMinBufferSize), double(kMaxBufferSize)));
}

// Takes mutex_ itself, so it must not be called with the lock held; start, which holds it, writes
// error_ directly.
void CCaptureDriver::SetError(const std::string& text)
{
    std::lock_guard lock(mutex_);
    error_ = text;
}

// The folder is all that has to be ready. Until this succeeds, most other calls answer
// ASE_NotPresent; the name and the error text can be read regardless, so a failed init can be
// explained.
ASIOBool CCaptureDriver::init(void*)
{
    if (!EnsureFolder(folder_)) {
        SetError("cannot create the capture folder " + folder_.string() + ": " +
                 std::strerror(errno));
        return ASIOFalse;
    }
    initialized_.store(true);
    return ASIOTrue;
}

void CCaptureDriver::getDriverName(std::span<char, kAsioNameLength> name)
{
    CopyText(name, options_.name);
}

// Gives the last error stored; a later success does not clear it.
void CCaptureDriver::getErrorMessage(std::span<char, kAsioErrorMessageLength> text)
{
    std::lock_guard lock(mutex_);
    CopyText(text, error_);
}

ASIOError CCaptureDriver::getChannels(AsioLong* numInputChannels, AsioLong* numOutputChannels)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    if (numInputChannels != nullptr)
        *numInputChannels = 0;
    if (numOutputChannels != nullptr)
        *numOutputChannels = options_.channels;
    return ASE_OK;
}

// One buffer half once buffers exist, before that the half that would be preferred at the current
// rate.
ASIOError CCaptureDriver::getLatencies(AsioLong* inputLatency, AsioLong* outputLatency)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::lock_guard lock(mutex_);
    if (inputLatency != nullptr)
        *inputLatency = 0;
    if (outputLatency != nullptr)
        *outputLatency = buffers_ ? buffers_->frames : PreferredBufferSize(rate_);
    return ASE_OK;
}

// The preferred size follows the rate, so a host should ask again after setSampleRate.
ASIOError CCaptureDriver::getBufferSize(AsioLong* minSize, AsioLong* maxSize,
                                        AsioLong* preferredSize, AsioLong* granularity)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::lock_guard lock(mutex_);
    if (minSize != nullptr)
        *minSize = kMinBufferSize;
    if (maxSize != nullptr)
        *maxSize = kMaxBufferSize;
    if (preferredSize != nullptr)
        *preferredSize = PreferredBufferSize(rate_);
    if (granularity != nullptr)
        *granularity = kBufferGranularity;
    return ASE_OK;
}

// Both limits are included. A NaN fails the comparisons and is refused.
ASIOError CCaptureDriver::canSampleRate(ASIOSampleRate rate)
{
    if (!initialized_.load())
        return ASE_NotPresent;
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

// A run gets its rate when start makes its setup, so a change is refused while one is going. A run
// that has ended but is still held does not stand in the way.
ASIOError CCaptureDriver::setSampleRate(ASIOSampleRate rate)
{
    if (const ASIOError e = canSampleRate(rate); e != ASE_OK)
        return e;
    std::lock_guard lock(mutex_);
    if (run_ && !run_->Ended())
        return ASE_InvalidMode;
    rate_ = rate;
    return ASE_OK;
}

// On entry numSources is the room in the array, on return the number of entries filled, which is
// one.
ASIOError CCaptureDriver::getClockSources(ASIOClockSource* clocks, AsioLong* numSources)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    if (clocks == nullptr || numSources == nullptr || *numSources < 1)
        return ASE_InvalidParameter;
    clocks[0] = ASIOClockSource{};
    clocks[0].index = 0;
    clocks[0].associatedChannel = -1;
    clocks[0].associatedGroup = -1;
    clocks[0].isCurrentSource = ASIOTrue;
    std::strcpy(clocks[0].name, "Internal");
    *numSources = 1;
    return ASE_OK;
}

ASIOError CCaptureDriver::setClockSource(AsioLong reference)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    return reference == 0 ? ASE_OK : ASE_InvalidParameter;
}

// Does without mutex_, so a start or stop under way on another thread does not hold it up.
ASIOError CCaptureDriver::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::uint64_t samples = 0;
    std::uint64_t nanos = 0;
    if (!position_->Read(samples, nanos))
        return ASE_SPNotAdvancing;
    if (position != nullptr)
        *position = AsioFromUint64(samples);
    if (timeStamp != nullptr)
        *timeStamp = AsioFromUint64(nanos);
    return ASE_OK;
}

// The caller sets channel and isInput, the rest is filled in here. The type follows the current
// I/O format, so it can change after kAsioSetIoFormat.
ASIOError CCaptureDriver::getChannelInfo(ASIOChannelInfo* info)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    if (info == nullptr || info->isInput != ASIOFalse || info->channel < 0 ||
        info->channel >= options_.channels)
        return ASE_InvalidParameter;
    std::lock_guard lock(mutex_);
    info->isActive = ASIOFalse;
    if (buffers_) {
        const auto& used = buffers_->channels;
        info->isActive = std::find(used.begin(), used.end(), info->channel) != used.end();
    }
    info->channelGroup = 0;
    info->type = SampleTypeOf(kind_);
    // Channels count from 0 but names from 1, so channel 0 is "Output 1".
    const std::string name = "Output " + std::to_string(info->channel + 1);
    CopyText(std::span<char, kAsioNameLength>(info->name), name);
    return ASE_OK;
}

// Arguments are checked and the new memory is allocated before buffers_ or the host's array is
// touched, so a refused call leaves the earlier buffers in place. Calling it again without
// disposeBuffers replaces them.
ASIOError CCaptureDriver::createBuffers(ASIOBufferInfo* bufferInfos, AsioLong numChannels,
                                        AsioLong bufferSize, ASIOCallbacks* callbacks)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    if (bufferInfos == nullptr || numChannels < 1 || numChannels > options_.channels ||
        callbacks == nullptr ||
        (callbacks->bufferSwitch == nullptr && callbacks->bufferSwitchTimeInfo == nullptr))
        return ASE_InvalidParameter;
    // The host's own answer decides which buffer switch it wants; it is asked
    // before the lock, as its answer may call into the driver.
    bool useTimeInfo = callbacks->bufferSwitchTimeInfo != nullptr;
    // A host that offers the time-info switch alone gets it without being asked.
    if (useTimeInfo && callbacks->bufferSwitch != nullptr && callbacks->asioMessage != nullptr)
        useTimeInfo = callbacks->asioMessage(kAsioSelectorSupported, kAsioSupportsTimeInfo, nullptr,
                                             nullptr) == 1 &&
                      callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) == 1;
    const bool dataPaced =
        options_.pace == 0 && callbacks->asioMessage != nullptr &&
        callbacks->asioMessage(kAsioSelectorSupported, kVelmarNextHalfReady, nullptr, nullptr) == 1;
    std::unique_lock lock(mutex_);
    // Eight DSD samples share a byte, so the half must end on a byte: 1000 samples fill 125 bytes,
    // 1004 would end inside one.
    if (bufferSize < kMinBufferSize || bufferSize > kMaxBufferSize ||
        (kind_ == CaptureKind::Dsd && bufferSize % 8 != 0))
        return ASE_InvalidParameter;
    std::vector<AsioLong> used;
    for (AsioLong i = 0; i < numChannels; ++i) {
        const ASIOBufferInfo& b = bufferInfos[i];
        if (b.isInput != ASIOFalse)
            return ASE_InvalidMode;  // an output-only device
        // A channel may be listed once; a second entry would otherwise share the first one's
        // memory.
        if (b.channelNum < 0 || b.channelNum >= options_.channels ||
            std::find(used.begin(), used.end(), b.channelNum) != used.end())
            return ASE_InvalidParameter;
        used.push_back(b.channelNum);
    }
    if (run_ && !run_->Ended())
        return ASE_InvalidMode;
    // A run that has ended is still held here and is cleared away before its buffers are replaced.
    if (run_)
        StopRun(lock);

    auto buffers = std::make_shared<CCaptureBuffers>();
    buffers->kind = kind_;
    buffers->frames = bufferSize;
    buffers->halfBytes = AsioBufferHalfBytes(SampleTypeOf(kind_), std::size_t(bufferSize));
    buffers->channels = used;
    // Sorted, so the layout in memory does not depend on the order in which the host listed the
    // channels.
    std::sort(buffers->channels.begin(), buffers->channels.end());
    buffers->memory = CPageBuffer(buffers->halfBytes * 2 * used.size());
    if (!buffers->memory.Valid())
        return ASE_NoMemory;
    // Finds each entry's place in the sorted list. If the host lists channel 1 and then 0, its
    // first entry gets pair 1 and its second pair 0.
    for (AsioLong i = 0; i < numChannels; ++i) {
        const auto at = std::find(buffers->channels.begin(), buffers->channels.end(),
                                  bufferInfos[i].channelNum) -
                        buffers->channels.begin();
        bufferInfos[i].buffers[0] = buffers->Half(std::size_t(at), 0);
        bufferInfos[i].buffers[1] = buffers->Half(std::size_t(at), 1);
    }
    const bool hadBuffers = buffers_ != nullptr;
    buffers_ = std::move(buffers);
    callbacks_ = callbacks;
    useTimeInfo_ = useTimeInfo;
    dataPaced_ = dataPaced;
    // Kind and rate are copied under the lock, so the log can be written after it is released.
    const std::string kind = kind_ == CaptureKind::Pcm ? "pcm" : "dsd";
    const double rate = rate_;
    lock.unlock();
    // The replaced buffers are closed in the log before the new ones are opened.
    if (hadBuffers)
        AppendCaptureLog(folder_, "close");
    AppendCaptureLog(folder_, "open " + std::to_string(std::llround(rate)) + " " + kind + " " +
                                  std::to_string(numChannels) + " " + std::to_string(bufferSize));
    return ASE_OK;
}

// Ends the run, if there is one, and gives up the buffers; without buffers it answers
// ASE_InvalidMode.
ASIOError CCaptureDriver::disposeBuffers()
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::unique_lock lock(mutex_);
    if (!buffers_)
        return ASE_InvalidMode;
    // The run keeps the buffers until its thread is done with them.
    if (run_.DetachInsideCallback([](CCaptureRun& run) { run.Detach("close"); })) {
        // The detached run has been given the close text, so no close line is written here.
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

// Handles the I/O format selectors. Success is ASE_SUCCESS here, as ASIO has it for this call, not
// ASE_OK.
ASIOError CCaptureDriver::future(AsioLong selector, void* opt)
{
    if (!initialized_.load())
        return ASE_NotPresent;
    auto* format = static_cast<ASIOIoFormat*>(opt);
    switch (selector) {
        case kAsioCanDoIoFormat:
            if (format == nullptr)
                return ASE_InvalidParameter;
            // Does not depend on the driver's state, so no lock is needed.
            return KnownFormat(format->FormatType) ? ASE_SUCCESS : ASE_NotPresent;
        case kAsioSetIoFormat: {
            if (format == nullptr)
                return ASE_InvalidParameter;
            if (!KnownFormat(format->FormatType))
                return ASE_NotPresent;
            std::lock_guard lock(mutex_);
            const CaptureKind kind =
                format->FormatType == kASIODSDFormat ? CaptureKind::Dsd : CaptureKind::Pcm;
            // The buffers were made for the other format.
            if (buffers_ && kind != kind_)
                return ASE_InvalidMode;
            // Setting the format already in use is accepted even while buffers exist.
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
        default:
            return ASE_InvalidParameter;
    }
}

// Changes nothing; the answer tells the host that the call is supported.
ASIOError CCaptureDriver::outputReady()
{
    return initialized_.load() ? ASE_OK : ASE_NotPresent;
}

// Starting while a run is going succeeds without a second one. A run left over from before is
// cleared first, and a new one is made from the current settings.
ASIOError CCaptureDriver::start()
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::unique_lock lock(mutex_);
    if (!buffers_)
        return ASE_InvalidMode;
    if (run_.Running())
        return ASE_OK;
    if (run_) {
        if (run_->OnCallbackThread())
            return ASE_InvalidMode;  // still stopping: the host's buffer switch is in progress
        // The lock can be released during the wait, so buffers_ and run_ are looked at again
        // afterwards.
        StopRun(lock);
        if (!buffers_)
            return ASE_InvalidMode;
        if (run_)
            return ASE_OK;  // another thread started meanwhile
    }
    // Checked again because the folder may have been removed since init.
    if (!EnsureFolder(folder_)) {
        error_ = "cannot create the capture folder " + folder_.string();
        return ASE_HWMalfunction;
    }
    // The setup shares ownership of the buffers, so the run can go on using them after
    // disposeBuffers has let go of them.
    CaptureRunSetup setup;
    setup.folder = folder_;
    setup.buffers = buffers_;
    setup.callbacks = callbacks_;
    setup.useTimeInfo = useTimeInfo_;
    setup.rate = rate_;
    setup.pace = options_.pace;
    setup.dataPaced = dataPaced_;
    setup.position = position_;
    std::string error;
    run_ = CCaptureRun::Start(std::move(setup), error);
    if (!run_) {
        error_ = error;
        // The text is also in a local string, so the log can be written without holding the lock.
        lock.unlock();
        AppendCaptureLog(folder_, "error " + error);
        return ASE_HWMalfunction;
    }
    return ASE_OK;
}

// Must be entered with the lock held, and not from the run's own thread. State read before the
// call has to be checked again after it.
void CCaptureDriver::StopRun(std::unique_lock<std::mutex>& lock)
{
    run_.Stop(lock);
}

// From inside the buffer switch this merely asks the run to end and returns; from elsewhere it
// goes through StopRun. The buffers stay, so start may follow directly.
ASIOError CCaptureDriver::stop()
{
    if (!initialized_.load())
        return ASE_NotPresent;
    std::unique_lock lock(mutex_);
    if (!run_.RequestStopInsideCallback())
        StopRun(lock);
    return ASE_OK;
}

}  // namespace velmar
