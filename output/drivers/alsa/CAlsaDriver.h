#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "output/IAsioDriver.h"
#include "output/drivers/CDriverRun.h"
#include "output/drivers/alsa/CAlsaRun.h"

namespace velmar {

// A driver over one ALSA playback PCM, opened directly and exclusively: no
// plug layer, no resampling, no mixing. PCM goes out as S32_LE or the nearest
// format the device takes without loss; DSD natively in the device's DSD
// container. It offers as many outputs as the device takes channels and opens
// the device with the fewest channels that hold the host's buffers; the
// outputs carry the standard speaker order, and a device that reports its
// channel positions gets each output at its speaker's slot.
class CAlsaDriver final : public IAsioDriver {
public:
    // listName: the name of the device list; pcmName: what snd_pcm_open takes.
    CAlsaDriver(std::string listName, std::string pcmName);
    ~CAlsaDriver() override;

    static constexpr AsioLong kMaxChannels = 32;
    // The preferred period: 125 ms, so eight wake-ups and writes a second; a
    // shorter one costs CPU and gains nothing for playback, whose starts,
    // seeks and pauses drop the ring and refill it at once.
    static constexpr unsigned kPeriodsPerSecond = 8;
    // Four periods in the ring where the device allows it (500 ms at the
    // preferred period): three still queued when the device asks for one,
    // so a late wake-up has 375 ms to spare before an underrun.
    static constexpr unsigned kRingPeriods = 4;

    // Counts kept across runs (underruns, wake-up-to-write times).
    const std::shared_ptr<CAlsaStats>& Stats() const { return stats_; }

    ASIOBool init(void* sysHandle) override;
    void getDriverName(std::span<char, kAsioNameLength> name) override;
    AsioLong getDriverVersion() override { return 1; }
    void getErrorMessage(std::span<char, kAsioErrorMessageLength> text) override;
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(AsioLong* numInputChannels, AsioLong* numOutputChannels) override;
    ASIOError getLatencies(AsioLong* inputLatency, AsioLong* outputLatency) override;
    ASIOError getBufferSize(AsioLong* minSize, AsioLong* maxSize, AsioLong* preferredSize,
                            AsioLong* granularity) override;
    ASIOError canSampleRate(ASIOSampleRate rate) override;
    ASIOError getSampleRate(ASIOSampleRate* rate) override;
    ASIOError setSampleRate(ASIOSampleRate rate) override;
    ASIOError getClockSources(ASIOClockSource* clocks, AsioLong* numSources) override;
    ASIOError setClockSource(AsioLong reference) override;
    ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* timeStamp) override;
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* bufferInfos, AsioLong numChannels, AsioLong bufferSize,
                            ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
    ASIOError controlPanel() override { return ASE_NotPresent; }
    ASIOError future(AsioLong selector, void* opt) override;
    ASIOError outputReady() override;

private:
    // The layout that carries the rate in the current I/O format, if any.
    bool ChooseLayout(double rate, AlsaLayout& layout);
    bool TestLayout(AlsaLayout layout, unsigned alsaRate);
    void StopRun(std::unique_lock<std::mutex>& lock);
    // Under the lock: ASE_NotPresent before init, else body().
    template <class Body>
    ASIOError WhenOpen(Body&& body);
    void SetError(const std::string& text);

    const std::string listName_;
    const std::string pcmName_;
    const std::shared_ptr<CAlsaStats> stats_ = std::make_shared<CAlsaStats>();
    const std::shared_ptr<CDevicePosition> position_ = std::make_shared<CDevicePosition>();
    // What the device held at the last pause, for the next start of these buffers.
    const std::shared_ptr<CAlsaCarry> carry_ = std::make_shared<CAlsaCarry>();
    bool pauseNextStop_ = false;

    std::mutex mutex_;
    std::shared_ptr<CAlsaPcm> pcm_;
    std::string error_;
    AsioLong channels_ = 0;            // the most the device takes
    std::vector<AlsaLayout> layouts_;  // every layout the device takes
    bool dsd_ = false;
    unsigned sourceBits_ = 0;  // 0: not told
    double rate_ = 44100;
    AlsaLayout layout_ = AlsaLayout::S32Le;
    std::shared_ptr<CAlsaBuffers> buffers_;
    AsioLong bufferSize_ = 0;
    unsigned deviceChannels_ = 0;
    std::vector<unsigned> slots_;  // the device slot of each output
    snd_pcm_uframes_t periodFrames_ = 0;
    snd_pcm_uframes_t ringFrames_ = 0;
    ASIOCallbacks* callbacks_ = nullptr;
    bool useTimeInfo_ = false;
    CDriverRun<CAlsaRun> run_;
};

}  // namespace velmar
