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
    // The outputs offered; the file holds as many channels as the host makes
    // buffers for, in the standard WAVE order.
    AsioLong channels = 2;
    // 1: real time like a sound card; 0: paced by the data (as fast as the
    // host has its halves ready, or as fast as it returns when it cannot tell);
    // any other value: that many times real time.
    double pace = 1.0;
    double minRate = 8000;
    double maxRate = 50000000;
    // Empty: the capture folder below the data folder.
    std::filesystem::path folder;
    // WAV data beyond this many bytes make the file RF64; 0: when the 32-bit
    // sizes run out (a test sets less).
    std::uint64_t rf64Above = 0;
};

// A driver that writes what the host put into its buffers into a file per run
// (32-bit WAV, RF64 past 4 GiB, for PCM; DSDIFF for DSD) and a line per
// event into capture.log. A write that fails (a full disk) ends the run: the
// host hears kAsioResetRequest, getErrorMessage gives the system's reason,
// and the file keeps every whole frame written.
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
    // The outputs of the built-in capture devices: a file takes any count,
    // the renderer feeds at most eight.
    static constexpr AsioLong kMaxChannels = 8;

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

    // Any thread. The music within a run, in host samples counted from the
    // run's first (the first sample of its first buffer half): an unpaced
    // capture writes only samples [first, end), so a render holds just the
    // tracks; end kNoMusicEnd: to the stop. A paced capture records all, as a
    // DAC would receive it. Holds for the current run and later ones until
    // new buffers are made; a start should come before the buffer switch that
    // hands out sample `first`, an end may come late (the file is cut back).
    void SetMusicRange(std::uint64_t first, std::uint64_t end);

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
    std::uint64_t musicFirst_ = 0;
    std::uint64_t musicEnd_ = kNoMusicEnd;
    CDriverRun<CCaptureRun> run_;
};

}  // namespace velmar
