#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "sinkgate/SinkGate.h"

namespace velmar::test {

// The host side of the bridge's buffer switch for the tests: it fills the
// halves from a fixture (interleaved by the host's channels) and counts what
// the library does. One host at a time (the callbacks carry no context).
class TestHost {
public:
    TestHost(std::vector<std::uint32_t> fixture, unsigned channels, bool loop);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    SgCallbacks* Callbacks() { return &callbacks_; }
    // The buffer records for CreateBuffers, one per host channel.
    std::vector<SgBufferInfo>& Infos() { return infos_; }
    void SetBufferFrames(std::int32_t frames) { bufferFrames_ = frames; }

    int Switches() const { return switches_.load(); }
    int Resets() const { return resets_.load(); }
    std::uint64_t FramesHanded() const { return handed_.load(); }
    // False once a switch came with the same half twice in a row or with a
    // time record whose position was not the frames handed so far.
    bool SwitchesInOrder() const { return inOrder_.load(); }

private:
    static void BufferSwitch(SgLong half, SgBool direct);
    static SgTime* BufferSwitchTimeInfo(SgTime* time, SgLong half, SgBool direct);
    static SgLong Message(SgLong selector, SgLong value, void* message, double* opt);
    void Fill(SgLong half);

    static std::atomic<TestHost*> current_;
    SgCallbacks callbacks_{};
    std::vector<std::uint32_t> fixture_;
    unsigned channels_;
    bool loop_;
    std::vector<SgBufferInfo> infos_;
    std::int32_t bufferFrames_ = 0;
    std::uint64_t cursor_ = 0;  // loop thread only
    int lastHalf_ = -1;
    std::atomic<int> switches_{0};
    std::atomic<int> resets_{0};
    std::atomic<std::uint64_t> handed_{0};
    std::atomic<bool> inOrder_{true};
};

// Words that are never zero, so that no frame of the fixture is silence.
std::vector<std::uint32_t> NoisyWords(std::size_t count, std::uint32_t seed);

}  // namespace velmar::test
