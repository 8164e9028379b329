/*
 * Starts, stops and exits the capture driver through the global ASIO calls, from the test's
 * thread, from other threads and from inside the buffer callback. Most driver tests open a device,
 * install a switch function in TestHost that fills each half from a PatternFeeder, wait for
 * callbacks and end the run. They then compare the capture log with the files on disk, which is
 * done after the driver has closed. The last two tests leave the driver out and work a
 * CCaptureRing between one producer thread and the test's thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "output/AsioDevice.h"
#include "output/CAsioOutputDevice.h"
#include "output/DeviceFixture.h"
#include "output/drivers/capture/CCaptureDriverProvider.h"
#include "output/drivers/capture/CCaptureRing.h"

namespace velmar::test {
namespace {

const std::u16string kUnpaced = u"File capture (unpaced)";

// The driver gives a sample position only during a run, so the answer to that query serves as the
// running state.
bool Running()
{
    ASIOSamples pos;
    ASIOTimeStamp stamp;
    return ASIOGetSamplePosition(&pos, &stamp) == ASE_OK;
}

// Every run in the log is complete: start, stop, and a readable file whose
// frame count is the one the stop line gives.
void ExpectCompleteRuns(std::size_t runs)
{
    // Pairs the files and the stop lines by index, so both lists must be in run order. Call it
    // once the driver is closed, when the last file and its stop line are complete.
    const auto files = ListCaptureFiles(CaptureFolder());
    ASSERT_EQ(files.size(), runs);
    std::vector<std::string> stops;
    for (const std::string& line : ReadCaptureLog(CaptureFolder()))
        if (line.rfind("stop ", 0) == 0)
            stops.push_back(line);
    ASSERT_EQ(stops.size(), runs);
    for (std::size_t i = 0; i < runs; ++i) {
        std::string error;
        const auto file = ReadCaptureFile(files[i], &error);
        ASSERT_TRUE(file) << files[i] << ": " << error;
        EXPECT_EQ(stops[i], "stop " + std::to_string(file->Frames()));
    }
}

class CaptureDriverConcurrency : public DeviceTest {};

TEST_F(CaptureDriverConcurrency, StartStopManyTimesWhileTheCallbackCallsBack)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 96000, 0, TestHost::Callbacks()), 0);
    PatternFeeder feeder(device);
    std::atomic<int> callbacks{0};
    TestHost::SetSwitch([&](AsioLong index) {
        feeder.Fill(index);
        ASIOSamples pos;
        ASIOTimeStamp stamp;
        EXPECT_EQ(ASIOGetSamplePosition(&pos, &stamp), ASE_OK);
        EXPECT_EQ(ASIOOutputReady(), ASE_OK);
        callbacks++;
    });
    constexpr int kRuns = 40;
    for (int i = 0; i < kRuns; ++i) {
        // The counter goes on across runs, so each round measures from its own start: with 10
        // before, it waits for 13, which proves three callbacks in this run.
        const int before = callbacks.load();
        ASSERT_EQ(ASIOStart(), ASE_OK);
        EXPECT_EQ(ASIOStart(), ASE_OK);  // already running
        ASSERT_TRUE(WaitFor([&] { return callbacks.load() > before + 2; }));
        ASSERT_EQ(ASIOStop(), ASE_OK);
        EXPECT_FALSE(Running());
        EXPECT_EQ(ASIOStop(), ASE_OK);  // stopping twice is harmless
    }
    device.Close();
    // The repeated start and the repeated stop of each round must not count as runs: 40 rounds
    // leave exactly 40 files and 40 stop lines.
    ExpectCompleteRuns(kRuns);
}

TEST_F(CaptureDriverConcurrency, StopFromSeveralThreadsAtOnce)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(u"File capture", 44100, 0, TestHost::Callbacks()), 0);
    PatternFeeder feeder(device);
    TestHost::SetSwitch([&](AsioLong index) { feeder.Fill(index); });
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(ASIOStart(), ASE_OK);
        ASSERT_TRUE(WaitFor([&] { return feeder.Filled() > 0; }));
        // Four threads and this one stop the same run together. Each must get ASE_OK, whichever of
        // them really ends it, and the run must still leave a single stop line.
        std::vector<std::thread> stoppers;
        for (int t = 0; t < 4; ++t)
            stoppers.emplace_back([] { EXPECT_EQ(ASIOStop(), ASE_OK); });
        EXPECT_EQ(ASIOStop(), ASE_OK);
        for (auto& t : stoppers)
            t.join();
        EXPECT_FALSE(Running());
    }
    device.Close();
    ExpectCompleteRuns(10);
}

TEST_F(CaptureDriverConcurrency, StopInsideTheCallbackThenStartAgain)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 44100, 0, TestHost::Callbacks()), 0);
    PatternFeeder feeder(device);
    // Begins at 1, which is neither ASE_OK nor ASE_InvalidMode, so the check at the end fails if
    // the callback never asked for a start.
    std::atomic<int> startInside{1};
    TestHost::SetSwitch([&](AsioLong index) {
        feeder.Fill(index);
        if (feeder.Filled() % 10 == 0) {
            // This stop comes from the thread that is delivering the callback, so it cannot wait
            // for that callback to return.
            EXPECT_EQ(ASIOStop(), ASE_OK);
            // Asking for a start before the stop is through is refused, not deadlocked.
            startInside = ASIOStart();
        }
    });
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(ASIOStart(), ASE_OK);
        // Nobody stops the run from this thread; the round ends when the callback's own stop shows
        // in the position query.
        ASSERT_TRUE(WaitFor([] { return !Running(); }));
    }
    EXPECT_EQ(startInside.load(), ASE_InvalidMode);
    ASIOStop();
    device.Close();
    ExpectCompleteRuns(5);
}

TEST_F(CaptureDriverConcurrency, ExitFromAnotherThreadWhileTheCallbackRuns)
{
    for (int round = 0; round < 10; ++round) {
        // Opened anew in each round, because ASIOExit takes the driver away.
        CAsioOutputDevice device;
        ASSERT_EQ(device.Open(kUnpaced, 192000, 0, TestHost::Callbacks()), 0);
        PatternFeeder feeder(device);
        TestHost::SetSwitch([&](AsioLong index) {
            feeder.Fill(index);
            // Keeps the driver busy inside the device functions.
            for (int i = 0; i < 20; ++i) {
                // The answers go unchecked here: the exit may come between any two of these calls.
                ASIOSamples pos;
                ASIOTimeStamp stamp;
                ASIOGetSamplePosition(&pos, &stamp);
                ASIOOutputReady();
            }
        });
        ASSERT_EQ(ASIOStart(), ASE_OK);
        ASSERT_TRUE(WaitFor([&] { return feeder.Filled() > 3; }));
        std::thread closer([] { EXPECT_EQ(ASIOExit(), ASE_OK); });
        closer.join();
        // The driver may have ended on its own thread: wait for its last line.
        ASSERT_TRUE(WaitFor([] {
            const auto log = ReadCaptureLog(CaptureFolder());
            return !log.empty() && log.back() == "close";
        }));
        // The switch function refers to this round's feeder, so it is removed before the feeder
        // goes out of scope.
        TestHost::SetSwitch(nullptr);
        // The driver went through ASIOExit and not through the device object, which therefore has
        // to drop it instead of closing it.
        device.Forget();
    }
    ExpectCompleteRuns(10);
}

TEST_F(CaptureDriverConcurrency, DriverReleasedFromInsideItsOwnCallback)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 44100, 0, TestHost::Callbacks()), 0);
    PatternFeeder feeder(device);
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    TestHost::SetSwitch([&](AsioLong index) {
        // Keeps the feeder untouched after the exit, so that Filled() still tells how many halves
        // the file should hold.
        if (released)
            return;
        feeder.Fill(index);
        // Once ASIOStart has returned, the callback holds the only reference.
        if (started && feeder.Filled() >= 5) {
            // Set before the exit, so that any callback from then on returns at once.
            released = true;
            EXPECT_EQ(ASIOExit(), ASE_OK);  // the driver ends on this thread
        }
    });
    ASSERT_EQ(ASIOStart(), ASE_OK);
    started = true;
    ASSERT_TRUE(WaitFor([] {
        const auto log = ReadCaptureLog(CaptureFolder());
        return log.size() >= 4 && log.back() == "close";
    }));
    TestHost::SetSwitch(nullptr);
    // No driver is loaded any more, so the call must be refused before the null pointers matter.
    EXPECT_EQ(ASIOGetChannels(nullptr, nullptr), ASE_NotPresent);
    device.Forget();
    ExpectCompleteRuns(1);
    const auto file = ReadCaptureFile(ListCaptureFiles(CaptureFolder()).at(0));
    ASSERT_TRUE(file);
    // The half filled in the very callback that made the exit counts too: the file must hold every
    // filled half, byte for byte.
    const auto expected = feeder.Expected(feeder.Filled());
    ASSERT_EQ(file->data.size(), expected.size());
    EXPECT_EQ(file->data, expected);
}

TEST_F(CaptureDriverConcurrency, StopWakesALongPacedWait)
{
    // One buffer of a minute and a half: the stop must not wait for its end.
    ASSERT_TRUE(AsioLoadDriverByName(u"File capture"));
    ASIODriverInfo info{};
    ASSERT_EQ(ASIOInit(&info), ASE_OK);
    ASSERT_EQ(ASIOSetSampleRate(8000), ASE_OK);
    ASIOBufferInfo buffers[2] = {{ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}};
    ASSERT_EQ(ASIOCreateBuffers(buffers, 2, 1 << 20, TestHost::Callbacks()), ASE_OK);
    std::atomic<int> calls{0};
    TestHost::SetSwitch([&](AsioLong) { calls++; });
    ASSERT_EQ(ASIOStart(), ASE_OK);
    ASSERT_TRUE(WaitFor([&] { return calls.load() == 1; }));
    const auto begin = std::chrono::steady_clock::now();
    std::thread stopper([] { EXPECT_EQ(ASIOStop(), ASE_OK); });
    stopper.join();
    // At 8000 frames a second, 1 << 20 frames last about 131 seconds, so a stop within 5 seconds
    // can only come from a wait that was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    // The woken wait must end the run, not go on to another callback.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(ASIODisposeBuffers(), ASE_OK);
}

TEST_F(CaptureDriverConcurrency, QueriesFromOtherThreadsDuringRuns)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 48000, 0, TestHost::Callbacks()), 0);
    PatternFeeder feeder(device);
    TestHost::SetSwitch([&](AsioLong index) { feeder.Fill(index); });
    std::atomic<bool> done{false};
    std::vector<std::thread> askers;
    for (int t = 0; t < 3; ++t) {
        askers.emplace_back([&] {
            while (!done) {
                AsioLong in, out, a, b, c, d;
                ASIOSamples pos;
                ASIOTimeStamp stamp;
                ASIOChannelInfo info{};
                info.channel = 1;
                EXPECT_EQ(ASIOGetChannels(&in, &out), ASE_OK);
                EXPECT_EQ(ASIOGetBufferSize(&a, &b, &c, &d), ASE_OK);
                EXPECT_EQ(ASIOGetChannelInfo(&info), ASE_OK);
                // Not checked, since the position is refused between runs; the other queries must
                // succeed whether the driver runs or not.
                ASIOGetSamplePosition(&pos, &stamp);
                EXPECT_EQ(ASIOOutputReady(), ASE_OK);
            }
        });
    }
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(ASIOStart(), ASE_OK);
        ASSERT_TRUE(WaitFor([&] { return Running(); }));
        ASSERT_EQ(ASIOStop(), ASE_OK);
    }
    // The askers expect ASE_OK until they finish, so they are joined before the device closes.
    done = true;
    for (auto& t : askers)
        t.join();
    device.Close();
    ExpectCompleteRuns(10);
}

TEST(CaptureRingConcurrency, BytesArriveInOrderAcrossTheWrap)
{
    // Chunks of 1 to 3000 bytes in a ring of 4113 make the wrap fall at changing places within a
    // chunk; 4 MiB go round about a thousand times.
    CCaptureRing ring(4096 + 17);
    ASSERT_TRUE(ring.Valid());
    constexpr std::size_t kTotal = 4u << 20;
    std::thread producer([&] {
        // The fixed seed gives the same chunk sizes in every run.
        std::mt19937 random(7);
        std::vector<std::uint8_t> chunk;
        std::size_t sent = 0;
        while (sent < kTotal) {
            chunk.resize(std::min<std::size_t>(1 + random() % 3000, kTotal - sent));
            // Each byte follows from its position in the stream, so the reader can check it
            // without a copy: position 100 gives 13100 >> 3 = 1637, stored as 101.
            for (std::size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<std::uint8_t>((sent + i) * 131 >> 3);
            ASSERT_TRUE(ring.Put(chunk));
            sent += chunk.size();
        }
        // Lets the reader finish: once the ring is closed and drained, WaitReadable returns an
        // empty range and the loop below ends.
        ring.Close();
    });
    std::size_t received = 0;
    // Collected rather than asserted in the loop: leaving early would stop the draining and leave
    // the producer thread unjoined.
    bool inOrder = true;
    for (;;) {
        const auto ready = ring.WaitReadable();
        if (ready.empty())
            break;
        for (std::size_t i = 0; i < ready.size(); ++i)
            inOrder &= ready[i] == static_cast<std::uint8_t>((received + i) * 131 >> 3);
        received += ready.size();
        // Hands the bytes back to the producer for overwriting, so it must come after they are
        // checked.
        ring.Consume(ready.size());
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, kTotal);
}

TEST(CaptureRingConcurrency, AbandonReleasesAWaitingProducer)
{
    CCaptureRing ring(1024);
    std::vector<std::uint8_t> block(1000, 1);
    // The first block leaves 24 of the 1024 bytes free, so TryPut refuses the second at once,
    // while Put in the thread waits for room.
    ASSERT_TRUE(ring.TryPut(block));
    EXPECT_FALSE(ring.TryPut(block));
    std::thread producer([&] { EXPECT_FALSE(ring.Put(block)); });
    // Gives the producer time to reach its wait in Put before the ring is abandoned.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ring.Abandon();
    producer.join();
    // The first block was never consumed, yet nothing is readable: abandoning gives up queued
    // bytes as well.
    EXPECT_TRUE(ring.WaitReadable().empty());
    EXPECT_FALSE(ring.Put(std::vector<std::uint8_t>(2000)));  // larger than the ring
}

}  // namespace
}  // namespace velmar::test
