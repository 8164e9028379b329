#pragma once

// A host of a test's own for driving one driver through its method set: it
// fills every half it is asked for with a word no other (frame, channel) has,
// counts the halves and the driver's reset requests. One at a time (the
// callbacks are plain functions).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "output/IAsioDriver.h"

namespace velmar::test {

// A PCM word no other (frame, channel) has.
inline std::int32_t Word(std::uint64_t frame, unsigned channel)
{
    return static_cast<std::int32_t>((frame * 37 + channel) * 2654435761u) | (1 << 8);
}

// A DSD byte no other (byte, channel) has nearby.
inline std::uint8_t DsdWord(std::uint64_t index, unsigned channel)
{
    return static_cast<std::uint8_t>((index * 7 + channel * 31 + 1) & 0xFF);
}

// The host: fills each half with Word() from its own frame count (a device
// may ask for more halves after the host had enough; those go out too).
class DirectHost {
public:
    explicit DirectHost(IAsioDriver& driver) : driver_(driver)
    {
        current_ = this;
        callbacks_.bufferSwitch = &Switch;
        callbacks_.sampleRateDidChange = nullptr;
        callbacks_.asioMessage = &Message;
        callbacks_.bufferSwitchTimeInfo = nullptr;
    }
    ~DirectHost() { current_ = nullptr; }

    ASIOError Create(AsioLong channels, AsioLong frames)
    {
        infos_.assign(std::size_t(channels), ASIOBufferInfo{});
        for (AsioLong c = 0; c < channels; ++c)
            infos_[std::size_t(c)] = ASIOBufferInfo{ASIOFalse, c, {nullptr, nullptr}};
        frames_ = frames;
        return driver_.createBuffers(infos_.data(), channels, frames, &callbacks_);
    }

    // Starts, lets the host fill `halves` halves, and stops (the file complete).
    void Run(std::uint64_t halves)
    {
        limit_ = halves;
        ASSERT_EQ(driver_.start(), ASE_OK);
        {
            std::unique_lock lock(mutex_);
            ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(60),
                                          [&] { return filled_ >= limit_ || resets_ > 0; }));
        }
        ASSERT_EQ(driver_.stop(), ASE_OK);
    }

    // Waits until the driver asked for a reset (or a minute passed).
    bool WaitForReset()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return resets_ > 0; });
    }

    std::uint64_t Filled()
    {
        std::lock_guard lock(mutex_);
        return filled_;
    }
    int Resets()
    {
        std::lock_guard lock(mutex_);
        return resets_;
    }
    AsioLong Frames() const { return frames_; }
    std::function<void(std::uint64_t half)> onHalf;  // called after each fill
    bool dsd = false;                                // fill DSD bytes, not PCM words

private:
    static void Switch(AsioLong index, ASIOBool)
    {
        DirectHost& h = *current_;
        std::uint64_t half;
        {
            std::lock_guard lock(h.mutex_);
            half = h.filled_;
        }
        for (std::size_t c = 0; h.dsd && c < h.infos_.size(); ++c) {
            auto* bytes = static_cast<std::uint8_t*>(h.infos_[c].buffers[index]);
            const std::uint64_t perHalf = std::uint64_t(h.frames_) / 8;
            for (std::uint64_t b = 0; b < perHalf; ++b)
                bytes[b] = DsdWord(half * perHalf + b, unsigned(c));
        }
        for (std::size_t c = 0; !h.dsd && c < h.infos_.size(); ++c) {
            auto* words = static_cast<std::int32_t*>(h.infos_[c].buffers[index]);
            for (AsioLong f = 0; f < h.frames_; ++f)
                words[f] = Word(half * std::uint64_t(h.frames_) + std::uint64_t(f), unsigned(c));
        }
        if (h.onHalf)
            h.onHalf(half);
        std::lock_guard lock(h.mutex_);
        ++h.filled_;
        h.changed_.notify_all();
    }
    static AsioLong Message(AsioLong selector, AsioLong value, void*, double*)
    {
        if (selector == kAsioSelectorSupported)
            return value == kAsioResetRequest ? 1 : 0;
        if (selector == kAsioResetRequest && current_ != nullptr) {
            std::lock_guard lock(current_->mutex_);
            ++current_->resets_;
            current_->changed_.notify_all();
            return 1;
        }
        return 0;
    }

    static inline DirectHost* current_ = nullptr;
    IAsioDriver& driver_;
    ASIOCallbacks callbacks_{};
    std::vector<ASIOBufferInfo> infos_;
    AsioLong frames_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t filled_ = 0;
    std::uint64_t limit_ = 0;
    int resets_ = 0;
};

}  // namespace velmar::test
