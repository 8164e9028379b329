/*
 * Opens an output device through the process's ASIO calls and keeps what playback needs
 * afterwards: buffers, channel types, rate and latency. Open goes from loading the driver through
 * format, source bits and rate to buffer creation, in that order because later answers depend on
 * earlier settings. A failure after the init releases the driver and clears the state, so the
 * object counts as open only after kOpened. The loaded driver is shared by the process, so
 * ProbeOutputDevice closes whatever device is in use.
 */
#include "output/CAsioOutputDevice.h"

#include <algorithm>
#include <cstring>

#include "output/AsioDevice.h"
#include "output/AsioSampleSize.h"
#include "output/BufferSizeChoice.h"

namespace velmar {

// Leaves transport_, sourceBits_ and playedChannels_ alone: the last transport and the settings
// for the next Open must outlive a close.
void CAsioOutputDevice::Forget()
{
    open_ = false;
    openRate_ = 0;
    outputs_ = 0;
    deviceOutputs_ = 0;
    musicRange_ = false;
    outputReadyCall_ = {};
    bufferFrames_ = 0;
    channelInfo_ = {};
    bufferInfo_ = {};
}

void CAsioOutputDevice::Close()
{
    ASIODisposeBuffers();
    ASIOExit();
    Forget();
}

// Releases the driver and answers the result it was given. It disposes no buffers, so steps after
// ASIOCreateBuffers do that first.
int CAsioOutputDevice::Fail(int result)
{
    ASIOExit();
    Forget();
    return result;
}

int CAsioOutputDevice::Open(std::u16string_view deviceName, double rate, int transport,
                            ASIOCallbacks* callbacks, std::int32_t bufferMs)
{
    ASIOExit();
    Forget();

    ASIODriverInfo info{};
    info.asioVersion = 2;
    if (!AsioLoadDriverByName(deviceName) || ASIOInit(&info) != ASE_OK)
        return kNotAvailable;

    AsioLong inputs = 0;
    AsioLong outputs = 0;
    AsioLong minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
    if (ASIOGetChannels(&inputs, &outputs) != ASE_OK ||
        ASIOGetBufferSize(&minSize, &maxSize, &preferred, &granularity) != ASE_OK)
        return Fail(kNotAvailable);
    outputReady_ = ASIOOutputReady() == ASE_OK;
    outputReadyCall_ = AsioBindOutputReady();
    if (inputs <= 0 && outputs <= 0)
        return Fail(kNotAvailable);

    // Forget kept the last transport, so -1 reopens in the same mode, or as PCM before any other
    // choice.
    if (transport == -1)
        transport = transport_;
    ASIOIoFormat format{};
    format.FormatType = transport == 1 ? kASIODSDFormat : kASIOPCMFormat;
    if (ASIOFuture(kAsioCanDoIoFormat, &format) == ASE_SUCCESS)
        ASIOFuture(kAsioSetIoFormat, &format);
    transport_ = transport == 1 ? 1 : 0;

    // Told before the rate is asked, since a device that cannot carry these bits without loss
    // answers by refusing the rate.
    if (transport_ == 0 && sourceBits_ > 0) {
        AsioLong bits = sourceBits_;
        ASIOFuture(kVelmarSetSourceBits, &bits);
    }
    if (ASIOCanSampleRate(rate) != ASE_OK)
        return Fail(kRateRefused);
    ASIOSetSampleRate(rate);
    // A driver sizes its buffers for its rate: ask again now that it is set.
    if (ASIOGetBufferSize(&minSize, &maxSize, &preferred, &granularity) != ASE_OK)
        return Fail(kNotAvailable);
    preferred = ChooseBufferSize(rate, bufferMs, minSize, maxSize, preferred, granularity);

    // Buffers only for the channels played: a driver opens its device for the
    // channels that have buffers (a capture file holds just those).
    deviceOutputs_ = std::clamp<int>(outputs, 0, kMaxChannels);
    // With 32 outputs and 2 played channels, deviceOutputs_ is 8 and outputs_ 2; with 2 outputs
    // and 6 played, both are 2.
    outputs_ = playedChannels_ > 0 ? std::min(deviceOutputs_, playedChannels_) : deviceOutputs_;
    for (int i = 0; i < outputs_; ++i)
        bufferInfo_[i] = ASIOBufferInfo{ASIOFalse, i, {nullptr, nullptr}};
    if (outputs_ == 0 ||
        ASIOCreateBuffers(bufferInfo_.data(), outputs_, preferred, callbacks) != ASE_OK)
        return Fail(kNotAvailable);
    bufferFrames_ = preferred;
    VelmarMusicRange all;
    musicRange_ = ASIOFuture(kVelmarMusicRange, &all) == ASE_SUCCESS;
    for (int i = 0; i < outputs_; ++i) {
        channelInfo_[i] = ASIOChannelInfo{};
        channelInfo_[i].channel = i;
        channelInfo_[i].isInput = ASIOFalse;
        if (ASIOGetChannelInfo(&channelInfo_[i]) != ASE_OK) {
            ASIODisposeBuffers();
            return Fail(kNotAvailable);
        }
        // Both halves are zeroed so that stale memory is not played before the first fill.
        const std::size_t bytes = AsioBufferHalfBytes(channelInfo_[i].type, std::size_t(preferred));
        for (void* half : bufferInfo_[i].buffers) {
            if (half != nullptr && bytes > 0)
                std::memset(half, 0, bytes);
        }
    }
    AsioLong inputLatency = 0;
    if (ASIOGetLatencies(&inputLatency, &outputLatency_) != ASE_OK) {
        ASIODisposeBuffers();
        return Fail(kNotAvailable);
    }
    open_ = true;
    openRate_ = rate;
    return kOpened;
}

// Sends the bits to the driver, then asks for the open rate again, the same test Open makes. A
// driver that does not take the selector counts as one that does not narrow.
bool CAsioOutputDevice::CarriesSourceBits(int bits)
{
    if (!open_ || transport_ != 0 || bits <= 0)
        return true;
    AsioLong value = bits;
    if (ASIOFuture(kVelmarSetSourceBits, &value) != ASE_SUCCESS)
        return true;
    return ASIOCanSampleRate(openRate_) == ASE_OK;
}

bool ProbeOutputDevice(std::u16string_view deviceName)
{
    if (deviceName.empty())
        return false;
    ASIODisposeBuffers();
    ASIOExit();
    bool available = false;
    ASIODriverInfo info{};
    info.asioVersion = 2;
    if (AsioLoadDriverByName(deviceName) && ASIOInit(&info) == ASE_OK) {
        AsioLong inputs = 0;
        AsioLong outputs = 0;
        available = ASIOGetChannels(&inputs, &outputs) == ASE_OK && outputs > 0;
    }
    ASIOExit();
    return available;
}

}  // namespace velmar
