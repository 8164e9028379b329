#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// The parts of the driver method set that every driver answers alike: the
// guard before a call touches the device, the clock source, the position,
// the channel queries, the check of the host's buffer requests, the host's
// choice of buffer switch and the call of it. Header-only and free of the
// engine, so that the bridge library, built on platform/ alone, shares it.
//
// V names a driver family's records and codes (the engine's and the bridge's
// agree byte for byte under different names):
//   types   Long, Error, SampleType, ClockSource, ChannelInfo, BufferInfo,
//           Samples (a 64-bit count as {hi, lo}), Time, Callbacks
//   codes   kOk, kNotPresent, kInvalidParameter, kInvalidMode, kSPNotAdvancing
//   host    kSelectorSupported, kSupportsTimeInfo (asioMessage selectors),
//           kTimeFlags (the flags of the time info the driver fills)
//
// Pure functions and one lock that the caller names: any thread.
template <class V>
class CDriverBase {
public:
    using Long = typename V::Long;
    using Error = typename V::Error;

    // Text cut to fit a fixed field of `capacity` bytes, always ended.
    static void CopyText(char* to, std::size_t capacity, std::string_view text)
    {
        if (capacity == 0)
            return;
        const std::size_t n = std::min(text.size(), capacity - 1);
        std::memcpy(to, text.data(), n);
        to[n] = '\0';
    }
    template <std::size_t N>
    static void CopyText(char (&to)[N], std::string_view text)
    {
        CopyText(to, N, text);
    }

    // Under `mutex`: kNotPresent unless present(), else body().
    template <class Mutex, class Present, class Body>
    static Error WhenPresent(Mutex& mutex, Present&& present, Body&& body)
    {
        std::lock_guard lock(mutex);
        if (!present())
            return V::kNotPresent;
        return body();
    }

    // The one clock every driver runs on, named `name`.
    static Error ClockSources(typename V::ClockSource* clocks, Long* numSources, const char* name)
    {
        if (clocks == nullptr || numSources == nullptr || *numSources < 1)
            return V::kInvalidParameter;
        clocks[0] = typename V::ClockSource{};
        clocks[0].index = 0;
        clocks[0].associatedChannel = -1;
        clocks[0].associatedGroup = -1;
        clocks[0].isCurrentSource = 1;
        CopyText(clocks[0].name, name);
        *numSources = 1;
        return V::kOk;
    }
    static Error SetClockSource(Long reference)
    {
        return reference == 0 ? V::kOk : V::kInvalidParameter;
    }

    static typename V::Samples Split(std::uint64_t v)
    {
        typename V::Samples s{};
        s.hi = static_cast<std::uint32_t>(v >> 32);
        s.lo = static_cast<std::uint32_t>(v);
        return s;
    }

    // The answer of getSamplePosition; either pointer may be null.
    static Error Position(bool advancing, std::uint64_t samples, std::uint64_t nanos,
                          typename V::Samples* position, typename V::Samples* timeStamp)
    {
        if (!advancing)
            return V::kSPNotAdvancing;
        if (position != nullptr)
            *position = Split(samples);
        if (timeStamp != nullptr)
            *timeStamp = Split(nanos);
        return V::kOk;
    }

    // getSamplePosition from a holder with Read(samples, nanos) (CDevicePosition).
    template <class Holder>
    static Error PositionOf(const Holder& holder, typename V::Samples* position,
                            typename V::Samples* timeStamp)
    {
        std::uint64_t samples = 0;
        std::uint64_t nanos = 0;
        const bool running = holder.Read(samples, nanos);
        return Position(running, samples, nanos, position, timeStamp);
    }

    // The answers of getBufferSize and getLatencies; any pointer may be null.
    static Error BufferSizes(Long minimum, Long maximum, Long preferred, Long granularity,
                             Long* minSize, Long* maxSize, Long* preferredSize, Long* step)
    {
        Put(minSize, minimum);
        Put(maxSize, maximum);
        Put(preferredSize, preferred);
        Put(step, granularity);
        return V::kOk;
    }
    static Error Latencies(Long output, Long* inputLatency, Long* outputLatency)
    {
        Put(inputLatency, 0);
        Put(outputLatency, output);
        return V::kOk;
    }

    // The answer of getChannels for an output-only device; either pointer may be null.
    static Error Channels(Long outputs, Long* inputs, Long* numOutputs)
    {
        Put(inputs, 0);
        Put(numOutputs, outputs);
        return V::kOk;
    }

    // A query of getChannelInfo names one of the device's `channels` outputs.
    static bool ValidChannelQuery(const typename V::ChannelInfo* info, Long channels)
    {
        return info != nullptr && info->isInput == 0 && info->channel >= 0 &&
               info->channel < channels;
    }
    static void FillChannelInfo(typename V::ChannelInfo& info, bool active,
                                typename V::SampleType type, std::string_view name)
    {
        info.isActive = active ? 1 : 0;
        info.channelGroup = 0;
        info.type = type;
        CopyText(info.name, name);
    }
    // getChannelInfo of a device whose outputs are named by number, the
    // active ones listed in `used`.
    static Error NumberedChannelInfo(typename V::ChannelInfo* info, Long channels,
                                     const std::vector<Long>* used, typename V::SampleType type)
    {
        if (!ValidChannelQuery(info, channels))
            return V::kInvalidParameter;
        const bool active =
            used != nullptr && std::find(used->begin(), used->end(), info->channel) != used->end();
        FillChannelInfo(*info, active, type, "Output " + std::to_string(info->channel + 1));
        return V::kOk;
    }

    // Checks the host's buffer requests against `channels` outputs: each an
    // output (else inputAnswer), in range and named once (else
    // kInvalidParameter). used: the channel numbers in request order.
    static Error CheckOutputBuffers(const typename V::BufferInfo* infos, Long count, Long channels,
                                    Error inputAnswer, std::vector<Long>& used)
    {
        used.clear();
        for (Long i = 0; i < count; ++i) {
            const auto& b = infos[i];
            if (b.isInput != 0)
                return inputAnswer;
            if (b.channelNum < 0 || b.channelNum >= channels ||
                std::find(used.begin(), used.end(), b.channelNum) != used.end())
                return V::kInvalidParameter;
            used.push_back(b.channelNum);
        }
        return V::kOk;
    }

    // The callbacks name a buffer switch at all.
    static bool CallbacksUsable(const typename V::Callbacks* callbacks)
    {
        return callbacks != nullptr &&
               (callbacks->bufferSwitch != nullptr || callbacks->bufferSwitchTimeInfo != nullptr);
    }

    // Which buffer switch the host wants: the one with time info when it is
    // the only one, or when the host says it takes it. Asks the host, so the
    // caller holds no lock the host's answer could need.
    static bool HostWantsTimeInfo(const typename V::Callbacks* callbacks)
    {
        if (callbacks->bufferSwitchTimeInfo == nullptr)
            return false;
        if (callbacks->bufferSwitch == nullptr || callbacks->asioMessage == nullptr)
            return true;
        return callbacks->asioMessage(V::kSelectorSupported, V::kSupportsTimeInfo, nullptr,
                                      nullptr) == 1 &&
               callbacks->asioMessage(V::kSupportsTimeInfo, 0, nullptr, nullptr) == 1;
    }

    // One call of the host's buffer switch for `half`, with the device's
    // position and time when the host takes time info.
    static void SwitchBuffer(const typename V::Callbacks* callbacks, bool timeInfo, int half,
                             std::uint64_t samples, std::uint64_t nanos, double rate)
    {
        if (timeInfo) {
            typename V::Time time{};
            time.timeInfo.speed = 1.0;
            time.timeInfo.systemTime = Split(nanos);
            time.timeInfo.samplePosition = Split(samples);
            time.timeInfo.sampleRate = rate;
            time.timeInfo.flags = V::kTimeFlags;
            callbacks->bufferSwitchTimeInfo(&time, half, 1);
        } else if (callbacks->bufferSwitch != nullptr) {
            callbacks->bufferSwitch(half, 1);
        }
    }

private:
    static void Put(Long* to, Long value)
    {
        if (to != nullptr)
            *to = value;
    }
};

}  // namespace velmar
