#pragma once

#include <array>
#include <string>
#include <string_view>

#include "output/AsioDevice.h"
#include "output/AsioTypes.h"

namespace velmar {

// The output device as the renderer opens it: for a rate and a DSD transport,
// with one buffer pair per channel played (at most 8, no inputs): the first
// outputs, as many as the data have, or every output when no count is set.
class CAsioOutputDevice {
public:
    static constexpr int kMaxChannels = 8;
    // Results of Open.
    static constexpr int kOpened = 0;
    static constexpr int kRateRefused = -1;
    static constexpr int kNotAvailable = -2;

    // transport: 1 DSD Native, 0 PCM, -1 the transport used last. The callbacks
    // must live until Close. bufferMs 0: the driver's preferred buffer size.
    int Open(std::u16string_view deviceName, double rate, int transport, ASIOCallbacks* callbacks,
             std::int32_t bufferMs = 0);
    // Significant bits of the PCM data the next Open is for (0: not known); a
    // device that cannot carry them without loss refuses the rate.
    void SetSourceBits(int bits) { sourceBits_ = bits; }
    // Channels the next Open makes buffers for (0: every output the device
    // has); a device with fewer outputs gets buffers for all of them, and
    // DeviceOutputs tells the caller so.
    void SetPlayedChannels(int channels) { playedChannels_ = channels; }
    // Whether the open PCM device takes data of that many bits at its rate
    // without loss; true for a device that does not narrow the samples.
    bool CarriesSourceBits(int bits);
    // Disposes the buffers and releases the driver.
    void Close();
    // Forgets the channel information, the open rate and the open flag.
    void Forget();

    bool IsOpen() const { return open_; }
    double OpenRate() const { return openRate_; }
    int Transport() const { return transport_; }
    // Channels with buffers: those the data are copied into.
    int OutputChannels() const { return outputs_; }
    // Outputs the open device has (OutputChannels or more).
    int DeviceOutputs() const { return deviceOutputs_; }
    AsioLong BufferFrames() const { return bufferFrames_; }
    bool TakesOutputReady() const { return outputReady_; }
    // The driver's outputReady without a lookup (the real-time thread's call).
    void OutputReadyNow() const { outputReadyCall_(); }
    // The device renders only the music it is told of (kVelmarMusicRange).
    bool TakesMusicRange() const { return musicRange_; }
    AsioLong OutputLatency() const { return outputLatency_; }
    const ASIOChannelInfo& ChannelInfo(int channel) const { return channelInfo_.at(channel); }
    const ASIOBufferInfo& BufferInfo(int channel) const { return bufferInfo_.at(channel); }

private:
    int Fail(int result);

    bool open_ = false;
    double openRate_ = -1;
    int transport_ = 0;
    int sourceBits_ = 0;
    int playedChannels_ = 0;
    int outputs_ = 0;
    int deviceOutputs_ = 0;
    AsioLong bufferFrames_ = 0;
    bool outputReady_ = false;
    AsioDirectOutputReady outputReadyCall_;
    bool musicRange_ = false;
    AsioLong outputLatency_ = 0;
    std::array<ASIOChannelInfo, kMaxChannels> channelInfo_{};
    std::array<ASIOBufferInfo, kMaxChannels> bufferInfo_{};
};

// Whether a device of that name can be loaded, initialised and reports output
// channels. The device is closed before and after.
bool ProbeOutputDevice(std::u16string_view deviceName);

}  // namespace velmar
