#pragma once

// The host side of the device tests: callbacks that run a test's function on
// the driver's thread, and a feeder that fills the device buffers with a
// pattern that can be rebuilt afterwards to compare with the capture file.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "output/AsioDevice.h"
#include "output/AsioSampleSize.h"
#include "output/CAsioOutputDevice.h"

namespace velmar::test {

class TestHost {
public:
    using Switch = std::function<void(AsioLong index)>;

    // Set only while no driver runs.
    static void SetSwitch(Switch fn) { Slot() = std::move(fn); }
    static ASIOCallbacks* Callbacks(bool timeInfo = true)
    {
        static ASIOCallbacks withTime{&BufferSwitch, &AsioHostSampleRateDidChange, &AsioHostMessage,
                                      &BufferSwitchTimeInfo};
        static ASIOCallbacks plain{&BufferSwitch, &AsioHostSampleRateDidChange, nullptr, nullptr};
        return timeInfo ? &withTime : &plain;
    }
    static std::atomic<int>& TimeInfoCalls()
    {
        static std::atomic<int> calls{0};
        return calls;
    }

private:
    static Switch& Slot()
    {
        static Switch fn;
        return fn;
    }
    static void BufferSwitch(AsioLong index, ASIOBool)
    {
        if (Slot())
            Slot()(index);
    }
    static ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, AsioLong index, ASIOBool direct)
    {
        TimeInfoCalls()++;
        BufferSwitch(index, direct);
        return time;
    }
};

// Unit u of channel c in buffer switch n: PCM words or DSD bytes that differ
// from switch to switch, channel to channel and unit to unit.
inline std::uint32_t PatternWord(std::uint64_t n, unsigned c, std::uint64_t u)
{
    std::uint64_t x = (n * 1000003u + u) * 16 + c;
    x ^= x >> 13;
    x *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(x >> 29);
}

class PatternFeeder {
public:
    explicit PatternFeeder(const CAsioOutputDevice& device)
    {
        channels_ = device.OutputChannels();
        for (int c = 0; c < channels_; ++c)
            buffers_.push_back(device.BufferInfo(c));
        type_ = device.ChannelInfo(0).type;
        unitBytes_ = type_ == ASIOSTDSDInt8MSB1 ? 1 : 4;
        units_ = AsioBufferHalfBytes(type_, std::size_t(device.BufferFrames())) / unitBytes_;
    }

    void Fill(AsioLong index)
    {
        const std::uint64_t n = filled_.load();
        for (int c = 0; c < channels_; ++c) {
            auto* half = static_cast<std::uint8_t*>(buffers_[std::size_t(c)].buffers[index]);
            for (std::size_t u = 0; u < units_; ++u) {
                const std::uint32_t w = PatternWord(n, unsigned(c), u);
                std::memcpy(half + u * unitBytes_, &w, unitBytes_);
            }
        }
        filled_.store(n + 1);
    }

    std::uint64_t Filled() const { return filled_.load(); }

    // The interleaved bytes of the first `halves` buffer switches.
    std::vector<std::uint8_t> Expected(std::uint64_t halves) const
    {
        std::vector<std::uint8_t> out;
        const int channels = channels_;
        out.reserve(halves * units_ * unitBytes_ * std::size_t(channels));
        for (std::uint64_t n = 0; n < halves; ++n)
            for (std::size_t u = 0; u < units_; ++u)
                for (int c = 0; c < channels; ++c) {
                    const std::uint32_t w = PatternWord(n, unsigned(c), u);
                    const auto* b = reinterpret_cast<const std::uint8_t*>(&w);
                    out.insert(out.end(), b, b + unitBytes_);
                }
        return out;
    }
    std::size_t BytesPerHalf() const { return units_ * unitBytes_ * std::size_t(channels_); }

private:
    int channels_ = 0;
    std::vector<ASIOBufferInfo> buffers_;
    ASIOSampleType type_;
    std::size_t unitBytes_;
    std::size_t units_;
    std::atomic<std::uint64_t> filled_{0};
};

}  // namespace velmar::test
