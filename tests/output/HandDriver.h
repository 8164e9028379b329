/*
 * Provides an ASIO driver whose buffer switch is called by the test and not by a device thread.
 * The provider lists it as "Hand driver"; once the host has called createBuffers, its callbacks
 * and the sample memory can be reached through static members, without the driver object. A test
 * then calls a switch through host and reads the result with Word. The static state serves one
 * driver with buffers at a time, and neither host nor Word may be used before createBuffers.
 */
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "output/CAsioDriverList.h"
#include "output/IAsioDriver.h"

namespace velmar::test {

// A driver that never calls back on its own: the test calls the buffer
// switch itself, one half at a time, and reads the halves afterwards.
class HandDriver final : public IAsioDriver {
public:
    static constexpr AsioLong kFrames = 64;
    static inline ASIOCallbacks* host = nullptr;
    // Static, so a value set by one test holds for later drivers until it is set again.
    static inline bool takesOutputReady = false;
    static inline std::vector<std::int32_t>* memory = nullptr;

    ~HandDriver() override
    {
        // A newer driver may have put its own memory here already; only the driver that owns the
        // current one clears it.
        if (memory == &memory_)
            memory = nullptr;
    }
    ASIOBool init(void*) override { return ASIOTrue; }
    void getDriverName(std::span<char, kAsioNameLength> name) override
    {
        std::strncpy(name.data(), "Hand driver", name.size() - 1);
    }
    AsioLong getDriverVersion() override { return 1; }
    void getErrorMessage(std::span<char, kAsioErrorMessageLength> text) override { text[0] = 0; }
    ASIOError start() override { return ASE_OK; }
    ASIOError stop() override { return ASE_OK; }
    ASIOError getChannels(AsioLong* in, AsioLong* out) override
    {
        *in = 0;
        *out = 2;
        return ASE_OK;
    }
    ASIOError getLatencies(AsioLong* in, AsioLong* out) override
    {
        *in = 0;
        *out = kFrames;
        return ASE_OK;
    }
    // Minimum, maximum and preferred size are equal and the granularity is 0, which leaves the
    // host no choice but 64 frames.
    ASIOError getBufferSize(AsioLong* minSize, AsioLong* maxSize, AsioLong* preferred,
                            AsioLong* granularity) override
    {
        *minSize = *maxSize = *preferred = kFrames;
        *granularity = 0;
        return ASE_OK;
    }
    ASIOError canSampleRate(ASIOSampleRate) override { return ASE_OK; }
    ASIOError getSampleRate(ASIOSampleRate* rate) override
    {
        *rate = rate_;
        return ASE_OK;
    }
    ASIOError setSampleRate(ASIOSampleRate rate) override
    {
        rate_ = rate;
        return ASE_OK;
    }
    ASIOError getClockSources(ASIOClockSource*, AsioLong* count) override
    {
        *count = 0;
        return ASE_OK;
    }
    ASIOError setClockSource(AsioLong) override { return ASE_OK; }
    ASIOError getSamplePosition(ASIOSamples*, ASIOTimeStamp*) override { return ASE_NotPresent; }
    ASIOError getChannelInfo(ASIOChannelInfo* info) override
    {
        info->type = ASIOSTInt32LSB;
        info->isActive = ASIOTrue;
        return ASE_OK;
    }
    ASIOError createBuffers(ASIOBufferInfo* infos, AsioLong count, AsioLong frames,
                            ASIOCallbacks* callbacks) override
    {
        // One block holds everything: channel by channel, half 0 before half 1. Two channels of 64
        // frames take 256 words, and channel 1 starts at word 128. The pointers are taken after
        // assign, which may move the storage.
        memory_.assign(static_cast<std::size_t>(count * 2 * frames), 0);
        for (AsioLong c = 0; c < count; ++c)
            for (int h = 0; h < 2; ++h)
                infos[c].buffers[h] = memory_.data() + (c * 2 + h) * frames;
        host = callbacks;
        memory = &memory_;
        return ASE_OK;
    }
    ASIOError disposeBuffers() override { return ASE_OK; }
    ASIOError controlPanel() override { return ASE_NotPresent; }
    ASIOError future(AsioLong, void*) override { return ASE_NotPresent; }
    ASIOError outputReady() override { return takesOutputReady ? ASE_OK : ASE_NotPresent; }

    // Word of a channel's half at a frame, after a switch.
    static std::int32_t Word(int channel, int half, int frame)
    {
        // Uses kFrames where createBuffers used the host's size; the two agree because 64 is the
        // only size offered. Channel 1, half 1, frame 5 is word (1 * 2 + 1) * 64 + 5 = 197.
        return (*memory)[static_cast<std::size_t>((channel * 2 + half) * kFrames + frame)];
    }

private:
    double rate_ = 44100;
    std::vector<std::int32_t> memory_;
};

class HandDriverProvider final : public IAsioDriverProvider {
public:
    void Enumerate(std::vector<AsioDriverEntry>& entries) override
    {
        // Each call of the factory makes a new driver, so a reopened device starts with fresh
        // buffers.
        entries.push_back({"Hand driver", -1, [] { return std::make_shared<HandDriver>(); }});
    }
};

}  // namespace velmar::test
