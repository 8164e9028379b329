#pragma once

#include <pulse/channelmap.h>
#include <pulse/sample.h>
#include <pulse/stream.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sinkgate/CPulseConnection.h"
#include "sinkgate/SinkGate.h"

namespace velmar::sinkgate {

// The bridge's one device: the selected sink, the connection made by Init,
// the buffer halves and the playback stream whose write requests drive the
// host's buffer switch on the main loop's thread.
class CSinkGateDevice {
public:
    static CSinkGateDevice& Instance();
    ~CSinkGateDevice();

    SgError Init();
    SgError Exit();
    SgError Start();
    SgError Stop();
    SgError GetChannels(SgLong* inputs, SgLong* outputs);
    SgError GetLatencies(SgLong* input, SgLong* output);
    SgError GetBufferSize(SgLong* minSize, SgLong* maxSize, SgLong* preferred, SgLong* granularity);
    SgError CanSampleRate(SgSampleRate rate);
    SgError GetSampleRate(SgSampleRate* rate);
    SgError SetSampleRate(SgSampleRate rate);
    SgError GetClockSources(SgClockSource* clocks, SgLong* numSources);
    SgError SetClockSource(SgLong reference);
    SgError GetSamplePosition(SgSamples* position, SgTimeStamp* timeStamp);
    SgError GetChannelInfo(SgChannelInfo* info);
    SgError CreateBuffers(SgBufferInfo* infos, SgLong numChannels, SgLong bufferSize,
                          SgCallbacks* callbacks);
    SgError DisposeBuffers();
    SgError Future(SgLong selector, void* opt);
    SgError OutputReady();

    std::int32_t Enumerate(char16_t* entries, std::int32_t capacity, std::int32_t* count);
    std::int32_t Select(const char16_t* displayName, std::uint32_t flags);
    std::uint32_t SelectedFlags() const { return flags_.load(); }

private:
    CSinkGateDevice() = default;

    static bool InCallback();
    // Outside the buffer switch and under the API lock: SG_ASE_NotPresent
    // before Init, else body().
    template <class Body>
    SgError WhenConnected(Body&& body);
    bool RateUsable(SgSampleRate rate) const;
    void ExitLocked();
    void StopLocked();
    void DisposeLocked();
    void DestroyStream();  // loop lock held
    std::int64_t QueuedFrames() const;

    static void OnWrite(pa_stream* s, size_t nbytes, void* self);
    static void OnStreamState(pa_stream* s, void* self);
    void SwitchOnce();  // loop thread
    void ReportLoss();  // loop thread

    std::mutex api_;  // held for the whole of every call that changes state

    // Selection.
    std::string sinkName_;
    std::atomic<std::uint32_t> flags_{0};

    // Set by Init.
    std::unique_ptr<CPulseConnection> connection_;
    std::string openSink_;  // a later selection does not move the open device
    std::atomic<bool> initialised_{false};
    pa_sample_spec sinkSpec_{};
    pa_channel_map sinkMap_{};
    SgSampleRate rate_ = 0;

    // Set by CreateBuffers.
    std::vector<std::array<std::vector<std::uint32_t>, 2>> halves_;  // per stream channel
    std::int32_t bufferFrames_ = 0;
    SgCallbacks* callbacks_ = nullptr;
    bool timeInfo_ = false;

    // Playback; the loop thread reads these under the loop lock.
    pa_stream* stream_ = nullptr;
    std::atomic<bool> running_{false};
    bool lossReported_ = false;
    bool streamReady_ = false;
    int nextHalf_ = 0;
    std::vector<std::uint32_t> frames_;
    std::vector<const std::uint32_t*> sources_;

    mutable std::mutex positionLock_;
    std::uint64_t position_ = 0;    // frames handed to the host before the last switch
    std::uint64_t switchTime_ = 0;  // CLOCK_MONOTONIC ns of the last switch
};

}  // namespace velmar::sinkgate
