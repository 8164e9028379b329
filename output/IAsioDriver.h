#pragma once

#include <span>

#include "output/AsioTypes.h"
#include "output/drivers/CDriverBase.h"

namespace velmar {

// The method set of an output driver. A driver calls the host's buffer switch
// from a thread of its own, one call per buffer half, between start and stop.
// Every method may be called from any thread, and getSamplePosition and
// outputReady also from inside the buffer switch.
class IAsioDriver {
public:
    virtual ~IAsioDriver() = default;

    // True when the driver is ready; otherwise getErrorMessage says why.
    virtual ASIOBool init(void* sysHandle) = 0;
    virtual void getDriverName(std::span<char, kAsioNameLength> name) = 0;
    virtual AsioLong getDriverVersion() = 0;
    virtual void getErrorMessage(std::span<char, kAsioErrorMessageLength> text) = 0;
    virtual ASIOError start() = 0;
    virtual ASIOError stop() = 0;
    virtual ASIOError getChannels(AsioLong* numInputChannels, AsioLong* numOutputChannels) = 0;
    virtual ASIOError getLatencies(AsioLong* inputLatency, AsioLong* outputLatency) = 0;
    virtual ASIOError getBufferSize(AsioLong* minSize, AsioLong* maxSize, AsioLong* preferredSize,
                                    AsioLong* granularity) = 0;
    virtual ASIOError canSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getSampleRate(ASIOSampleRate* rate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getClockSources(ASIOClockSource* clocks, AsioLong* numSources) = 0;
    virtual ASIOError setClockSource(AsioLong reference) = 0;
    virtual ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp) = 0;
    virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
    virtual ASIOError createBuffers(ASIOBufferInfo* bufferInfos, AsioLong numChannels,
                                    AsioLong bufferSize, ASIOCallbacks* callbacks) = 0;
    virtual ASIOError disposeBuffers() = 0;
    virtual ASIOError controlPanel() = 0;
    virtual ASIOError future(AsioLong selector, void* opt) = 0;
    virtual ASIOError outputReady() = 0;
};

// The engine's names for what CDriverBase needs.
struct AsioVocabulary {
    using Long = AsioLong;
    using Error = ASIOError;
    using SampleType = ASIOSampleType;
    using ClockSource = ASIOClockSource;
    using ChannelInfo = ASIOChannelInfo;
    using BufferInfo = ASIOBufferInfo;
    using Samples = ASIOSamples;
    using Time = ASIOTime;
    using Callbacks = ASIOCallbacks;
    static constexpr Error kOk = ASE_OK;
    static constexpr Error kNotPresent = ASE_NotPresent;
    static constexpr Error kInvalidParameter = ASE_InvalidParameter;
    static constexpr Error kInvalidMode = ASE_InvalidMode;
    static constexpr Error kSPNotAdvancing = ASE_SPNotAdvancing;
    static constexpr Long kSelectorSupported = kAsioSelectorSupported;
    static constexpr Long kSupportsTimeInfo = kAsioSupportsTimeInfo;
    static constexpr std::uint32_t kTimeFlags =
        kSystemTimeValid | kSamplePositionValid | kSampleRateValid | kSpeedValid;
};
using AsioDriverBase = CDriverBase<AsioVocabulary>;

}  // namespace velmar
