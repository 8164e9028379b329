#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "output/IAsioDriver.h"
#include "output/drivers/CDriverRun.h"
#include "output/drivers/capture/CCaptureRun.h"

namespace velmar {

struct CaptureOptions {
    std::string name = "File capture";
    AsioLong channels = 2;
    // 1: real time like a sound card; 0: paced by the data (as fast as the
    // host has its halves ready, or as fast as it returns when it cannot tell);
    // any other value: that many times real time.
    double pace = 1.0;
    double minRate = 8000;
    double maxRate = 50000000;
    // Empty: the capture folder below the data folder.
    std::filesystem::path folder;
};

// A driver that writes what the host put into its buffers into a file per run
// (32-bit WAV for PCM, DSDIFF for DSD) and a line per event into capture.log.
class CCaptureDriver final : public IAsioDriver {
public:
    explicit CCaptureDriver(CaptureOptions options);
    ~CCaptureDriver() override;

    static std::filesystem::path DefaultFolder();
    // About 10 ms of the rate, in whole bytes of DSD.
    static AsioLong PreferredBufferSize(double rate);
    static constexpr AsioLong kMinBufferSize = 64;
    static constexpr AsioLong kMaxBufferSize = 1 << 20;
    static constexpr AsioLong kBufferGranularity = 8;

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
    // Ends the run, waiting for it unless called from its own callback thread.
    void StopRun(std::unique_lock<std::mutex>& lock);
    void SetError(const std::string& text);

    const CaptureOptions options_;
    const std::filesystem::path folder_;
    const std::shared_ptr<CDevicePosition> position_ = std::make_shared<CDevicePosition>();
    std::atomic<bool> initialized_{false};

    std::mutex mutex_;
    std::string error_;
    double rate_ = 44100;
    CaptureKind kind_ = CaptureKind::Pcm;
    std::shared_ptr<CCaptureBuffers> buffers_;
    ASIOCallbacks* callbacks_ = nullptr;
    bool useTimeInfo_ = false;
    bool dataPaced_ = false;  // the host tells when its next half is ready
    CDriverRun<CCaptureRun> run_;
};

}  // namespace velmar
