// The unpaced capture device paced by the data: it asks the host before each
// buffer switch and records only what the host had ready.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/SampleFormat.h"
#include "output/AsioDevice.h"
#include "output/CAsioOutputDevice.h"
#include "output/DeviceFixture.h"
#include "output/RendererFixture.h"
#include "output/drivers/capture/CCaptureDriver.h"

namespace velmar::test {
namespace {

const std::u16string kUnpaced = u"File capture (unpaced)";

// A host that lets the driver switch a given number of halves and counts what
// the driver asked.
class HandHost {
public:
    static HandHost& Get()
    {
        static HandHost host;
        return host;
    }
    static ASIOCallbacks* Callbacks()
    {
        static ASIOCallbacks callbacks{&Switch, &AsioHostSampleRateDidChange, &Message,
                                       &SwitchTimeInfo};
        return &callbacks;
    }

    void Reset(PatternFeeder* feeder)
    {
        std::lock_guard lock(mutex_);
        feeder_ = feeder;
        allowed_ = 0;
        switches_ = 0;
        asks_ = 0;
        waiter_ = {};
        forgotten_ = {};
    }
    // Lets n more halves through and calls the driver's waiter, as the
    // renderer does when data arrive.
    void Allow(std::uint64_t n)
    {
        VelmarDataWaiter waiter;
        {
            std::lock_guard lock(mutex_);
            allowed_ += n;
            waiter = waiter_;
        }
        ASSERT_NE(waiter.wake, nullptr);
        waiter.wake(waiter.context);
    }
    std::uint64_t Switches()
    {
        std::lock_guard lock(mutex_);
        return switches_;
    }
    std::uint64_t Asks()
    {
        std::lock_guard lock(mutex_);
        return asks_;
    }
    VelmarDataWaiter Waiter()
    {
        std::lock_guard lock(mutex_);
        return waiter_;
    }
    VelmarDataWaiter Forgotten()
    {
        std::lock_guard lock(mutex_);
        return forgotten_;
    }

private:
    static AsioLong Message(AsioLong selector, AsioLong value, void* message, double* opt)
    {
        if (selector == kAsioSelectorSupported && value == kVelmarNextHalfReady)
            return 1;
        if (selector != kVelmarNextHalfReady)
            return AsioHostMessage(selector, value, message, opt);
        HandHost& host = Get();
        std::lock_guard lock(host.mutex_);
        const auto* waiter = static_cast<const VelmarDataWaiter*>(message);
        if (value == kVelmarForgetWaiter) {
            host.forgotten_ = *waiter;
            return 1;
        }
        ++host.asks_;
        host.waiter_ = *waiter;
        return host.switches_ < host.allowed_ ? 1 : 0;
    }
    static void Switch(AsioLong index, ASIOBool)
    {
        HandHost& host = Get();
        std::lock_guard lock(host.mutex_);
        EXPECT_LT(host.switches_, host.allowed_) << "a buffer switch the host had no data for";
        ++host.switches_;
        if (host.feeder_)
            host.feeder_->Fill(index);
    }
    static ASIOTime* SwitchTimeInfo(ASIOTime* time, AsioLong index, ASIOBool direct)
    {
        Switch(index, direct);
        return time;
    }

    std::mutex mutex_;
    PatternFeeder* feeder_ = nullptr;
    std::uint64_t allowed_ = 0;
    std::uint64_t switches_ = 0;
    std::uint64_t asks_ = 0;
    VelmarDataWaiter waiter_{};
    VelmarDataWaiter forgotten_{};
};

class DataPacedCaptureConcurrency : public DeviceTest {};

TEST_F(DataPacedCaptureConcurrency, SwitchesOnlyTheHalvesTheHostHasAndAStopEndsTheWait)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 44100, 0, HandHost::Callbacks()), 0);
    PatternFeeder feeder(device);
    HandHost& host = HandHost::Get();
    host.Reset(&feeder);
    ASSERT_EQ(ASIOStart(), ASE_OK);

    // Nothing ready: the driver asks and waits without switching.
    ASSERT_TRUE(WaitFor([&] { return host.Waiter().wake != nullptr; }));
    EXPECT_EQ(host.Switches(), 0u);
    for (const std::uint64_t batch : {3u, 1u, 40u}) {
        const std::uint64_t before = host.Switches();
        host.Allow(batch);
        ASSERT_TRUE(WaitFor([&] { return host.Switches() == before + batch; }));
        // The question after the last half is answered no; nothing may follow it.
        const std::uint64_t asks = host.Asks();
        ASSERT_TRUE(WaitFor([&] { return host.Asks() > asks; }));
        EXPECT_EQ(host.Switches(), before + batch);
    }

    std::thread stopper([] { EXPECT_EQ(ASIOStop(), ASE_OK); });
    stopper.join();
    EXPECT_EQ(host.Forgotten().context, host.Waiter().context);
    EXPECT_NE(host.Forgotten().context, nullptr);
    device.Close();
    host.Reset(nullptr);

    const auto files = ListCaptureFiles(CaptureFolder());
    ASSERT_EQ(files.size(), 1u);
    std::string error;
    const auto file = ReadCaptureFile(files[0], &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->data, feeder.Expected(44));
}

// The same device with a host that does not know the question: as fast as
// the host returns, as before.
TEST_F(DataPacedCaptureConcurrency, HostWithoutTheSelectorIsCalledWithoutAsking)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 44100, 0, TestHost::Callbacks()), 0);
    std::atomic<int> calls{0};
    TestHost::SetSwitch([&](AsioLong) { calls++; });
    ASSERT_EQ(ASIOStart(), ASE_OK);
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 100; }));
    EXPECT_EQ(ASIOStop(), ASE_OK);
    device.Close();
}

// The renderer as the host: a pipeline that delivers in bursts with pauses
// between them leaves no silence in the capture.
class DataPacedRendererConcurrency : public RendererTest {
protected:
    void PushBlocks(const std::vector<std::uint8_t>& bytes, std::size_t fromFrame,
                    std::size_t frames)
    {
        DecodedBlock block;
        block.data = const_cast<std::uint8_t*>(bytes.data() + fromFrame * 4);
        block.bytes = static_cast<std::uint32_t>(frames * 4);
        block.sampleFormat = kSampleFormatPcm16;
        block.channels = 2;
        block.rate = 44100;
        block.slot = 0;
        ASSERT_EQ(queue_.Push(&block, 0), QueueResult::Done);
    }
    void PushEnd()
    {
        DecodedBlock end;
        end.sampleFormat = kSampleFormatPcm16;
        end.channels = 2;
        end.rate = 44100;
        end.slot = 0;
        ASSERT_EQ(queue_.Push(&end, 0), QueueResult::Done);
    }
    bool QueueDrained()
    {
        std::uint32_t count = 0;
        queue_.CountSlot(0, count);
        return count == 0;
    }
};

TEST_F(DataPacedRendererConcurrency, BurstsWithPausesAreRecordedWithoutSilence)
{
    MakeRenderer();
    constexpr std::size_t kBurst = 15000;  // more than a chunk of the feeder, less than two
    constexpr int kBursts = 5;
    const auto track = MakePcm16(kBurst * kBursts, 2, 21);
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    ASSERT_EQ(renderer_->StartOutput(16, false, 44100), 0);
    ASSERT_TRUE(WaitUntil([&] { return !LogLines("start ").empty(); }));
    for (int b = 0; b < kBursts; ++b) {
        PushBlocks(track, std::size_t(b) * kBurst, kBurst);
        ASSERT_TRUE(WaitUntil([&] { return QueueDrained(); }));
        // The pipeline then stalls for many buffer periods of the device.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    PushEnd();
    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 1u);
    renderer_->StopOutput(false);

    const CaptureFile file = LastCapture();
    const std::size_t frames = kBurst * kBursts;
    ASSERT_GE(file.Frames(), frames);
    std::size_t mismatches = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < 2; ++c) {
            if (file.Sample(f, c) != Pcm16At(track, 2, f, c) * 65536)
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // After the end only the halves in which it is reported.
    EXPECT_LE(file.Frames() - frames,
              3u * static_cast<std::size_t>(CCaptureDriver::PreferredBufferSize(44100)));
    EXPECT_EQ(LogLines("start ").size(), 1u);
}

TEST_F(DataPacedRendererConcurrency, StarvedOutputRecordsNothingAndStopsAtOnce)
{
    MakeRenderer();
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    ASSERT_EQ(renderer_->StartOutput(16, false, 44100), 0);
    ASSERT_TRUE(WaitUntil([&] { return !LogLines("start ").empty(); }));
    // Long enough for hundreds of buffer switches of a device that did not wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    renderer_->StopOutput(false);
    EXPECT_EQ(LogLines("stop "), (std::vector<std::string>{"stop 0"}));
    EXPECT_EQ(LastCapture().Frames(), 0u);
}

}  // namespace
}  // namespace velmar::test
