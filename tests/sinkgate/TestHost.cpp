/*
 * Plays the host's part in a buffer switch: the constructor publishes the object through a static
 * pointer, the static callbacks look it up there, and Fill copies fixture frames into the half the
 * library names. The frame cursor and the last half seen are carried between switches to judge
 * their order, and a violation clears a flag that stays cleared. The buffer size must be set
 * before the first switch, since at its default of 0 a switch writes no frames.
 */
#include "sinkgate/TestHost.h"

namespace velmar::test {

std::atomic<TestHost*> TestHost::current_{nullptr};

TestHost::TestHost(std::vector<std::uint32_t> fixture, unsigned channels, bool loop)
    : fixture_(std::move(fixture)), channels_(channels), loop_(loop), infos_(channels)
{
    callbacks_.bufferSwitch = &TestHost::BufferSwitch;
    callbacks_.sampleRateDidChange = [](SgSampleRate) {};
    callbacks_.asioMessage = &TestHost::Message;
    callbacks_.bufferSwitchTimeInfo = &TestHost::BufferSwitchTimeInfo;
    for (unsigned c = 0; c < channels; ++c)
        infos_[c] = SgBufferInfo{0, static_cast<SgLong>(c), {nullptr, nullptr}};
    current_ = this;
}

TestHost::~TestHost()
{
    current_ = nullptr;
}

void TestHost::BufferSwitch(SgLong half, SgBool)
{
    if (TestHost* h = current_.load())
        h->Fill(half);
}

SgTime* TestHost::BufferSwitchTimeInfo(SgTime* time, SgLong half, SgBool)
{
    if (TestHost* h = current_.load()) {
        // Widened before the shift so the high word survives: hi 1 and lo 5 give 4294967301.
        const std::uint64_t pos = (std::uint64_t{time->timeInfo.samplePosition.hi} << 32) |
                                  time->timeInfo.samplePosition.lo;
        // Compared before Fill moves the cursor, so with 512-frame buffers the expected positions
        // run 0, 512, 1024.
        if (pos != h->cursor_ || (time->timeInfo.flags & SG_SAMPLE_POSITION_VALID) == 0)
            h->inOrder_ = false;
        h->Fill(half);
    }
    return time;
}

SgLong TestHost::Message(SgLong selector, SgLong value, void*, double*)
{
    switch (selector) {
        case SG_MESSAGE_SELECTOR_SUPPORTED:
            return value == SG_MESSAGE_RESET_REQUEST || value == SG_MESSAGE_SUPPORTS_TIME_INFO;
        case SG_MESSAGE_RESET_REQUEST:
            if (TestHost* h = current_.load())
                ++h->resets_;
            return 1;
        case SG_MESSAGE_SUPPORTS_TIME_INFO:
            return 1;
        default:
            return 0;
    }
}

void TestHost::Fill(SgLong half)
{
    if (half != 0 && half != 1)
        inOrder_ = false;
    // The initial -1 matches neither half, so either may come first.
    if (half == lastHalf_)
        inOrder_ = false;
    lastHalf_ = static_cast<int>(half);
    const std::size_t frames = fixture_.size() / channels_;
    for (unsigned c = 0; c < channels_; ++c) {
        auto* buf = static_cast<std::uint32_t*>(infos_[c].buffers[half & 1]);
        for (std::int32_t f = 0; f < bufferFrames_; ++f) {
            std::uint64_t frame = cursor_ + static_cast<std::uint64_t>(f);
            // A 100-frame fixture wraps frame 100 to 0; unlooped, frames past the end become
            // zeros.
            if (loop_ && frames > 0)
                frame %= frames;
            buf[f] = frame < frames ? fixture_[frame * channels_ + c] : 0;
        }
    }
    cursor_ += static_cast<std::uint64_t>(bufferFrames_);
    handed_ = cursor_;
    // Counted last, so a thread that sees the new count also sees its frames in handed_.
    ++switches_;
}

std::vector<std::uint32_t> NoisyWords(std::size_t count, std::uint32_t seed)
{
    std::vector<std::uint32_t> w(count);
    // A zero state would stay zero under xorshift, so seed 0 yields the same words as seed 1.
    std::uint32_t x = seed != 0 ? seed : 1;
    for (std::uint32_t& v : w) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = x;  // xorshift never yields 0 from a nonzero state
    }
    return w;
}

}  // namespace velmar::test
