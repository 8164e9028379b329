/*
 * Runs a renderer into capture devices and gives the test the means to feed it and to look at what
 * came out. PushTrack puts decoded blocks into a queue, whose listener wakes the renderer; the
 * renderer pops them through its links and posts messages back to the test thread, where
 * WaitForMessage and Posted collect them. The sound and the device log are read back from the
 * capture folder. A test makes the renderer first, then prepares and fills its slots, and starts
 * the output last.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/AppErrorManager.h"
#include "output/AsioDevice.h"
#include "output/CAsioDeviceHolder.h"
#include "output/CWaveDataPlay.h"
#include "platform/ThreadMessages.h"
#include "support/CaptureFiles.h"
#include "support/PlayerCommandMessages.h"
#include "support/RecordingCallback.h"
#include "toolkit/CDecodedDataQueue.h"
#include "toolkit/DecodedDataQueueNormalAllocator.h"

namespace velmar::test {

inline constexpr char16_t kUnpacedDevice[] = u"File capture (unpaced)";

// Errors may be reported and read on different threads, so both sides lock, and Texts hands out a
// copy that stays valid while more come in.
class RecordingErrors : public IAppErrorManager {
public:
    void ReportError(const std::u16string& text) override
    {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    std::vector<std::u16string> Texts()
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    std::mutex mutex_;
    std::vector<std::u16string> texts_;
};

// A track's samples, made so that no sample is 0: a gap or an added sample
// of silence cannot hide among them.
inline std::vector<std::uint8_t> MakePcm16(std::size_t frames, unsigned channels, int seed)
{
    std::vector<std::uint8_t> bytes(frames * channels * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < channels; ++c) {
            // The remainder is 0 to 29999, so v is 1 to 30000 and fits 16 bits with either sign.
            // With seed 5, frame 0 of channel 1 gives 1000 + 16655 + 1 = 17656, then -17656
            // because f + c is odd.
            int v = static_cast<int>((f * 7 + c * 1000 + std::size_t(seed) * 3331) % 30000) + 1;
            if ((f + c) % 2 == 1)
                v = -v;
            const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
            const std::size_t at = (f * channels + c) * 2;
            bytes[at] = static_cast<std::uint8_t>(s);
            bytes[at + 1] = static_cast<std::uint8_t>(s >> 8);
        }
    }
    return bytes;
}

// DSD words: four bytes per channel and frame, none of them the idle byte.
inline std::vector<std::uint8_t> MakeDsd(std::size_t frames, unsigned channels)
{
    std::vector<std::uint8_t> bytes(frames * channels * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // i / 251 shifts the pattern so that it does not repeat every 256 bytes. At i = 94 the sum
        // is 3478, whose low byte is 0x96, so 0x69 is stored.
        auto b = static_cast<std::uint8_t>((i * 37 + i / 251) & 0xFF);
        bytes[i] = b == 0x96 ? 0x69 : b;
    }
    return bytes;
}

inline std::int16_t Pcm16At(const std::vector<std::uint8_t>& track, unsigned channels,
                            std::size_t frame, unsigned channel)
{
    const std::size_t at = (frame * channels + channel) * 2;
    // The low byte comes first, and the cast brings the sign back: FE FF is 0xFFFE and reads as
    // -2. frame and channel must lie inside the track, as nothing here checks them.
    return static_cast<std::int16_t>(track[at] | (track[at + 1] << 8));
}

// A renderer playing into the capture devices, with the test thread as its player.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureMessageQueue();
        Msg msg;
        // Messages left by an earlier test on this thread would be taken for this test's own.
        while (PeekMessage(msg, 0, 0, true)) {
        }
        ClearCaptureFolder(CaptureFolder());
        holder_ = CAsioDeviceHolder::Create(std::filesystem::path("/nonexistent-bridge-folder"));
        queue_ = CDecodedDataQueue(std::make_unique<CDecodedDataQueue::NormalAllocator>(), 0);
        settings_.device = kUnpacedDevice;
    }

    // The order matters: the renderer goes before ASIOExit and the holder, and the fixture's own
    // reference to the holder goes before Destroy.
    void TearDown() override
    {
        queue_.SetDataListener(nullptr);
        renderer_.reset();
        ASIOExit();
        holder_.reset();
        CAsioDeviceHolder::Destroy();
    }

    // The queue's listener goes first: it points at the renderer.
    void DropRenderer()
    {
        queue_.SetDataListener(nullptr);
        renderer_.reset();
    }

    void MakeRenderer()
    {
        DropRenderer();
        WaveDataPlayLinks links;
        // The thread id is taken here, so messages go to the thread that calls MakeRenderer;
        // WaitForMessage and Posted must run on that same thread.
        links.post = PostAsThreadMessages(GetCurrentThreadId());
        // The renderer pops from a copy while PushTrack pushes into queue_, which relies on copies
        // of the queue sharing their blocks.
        CDecodedDataQueue queue = queue_;
        links.pop = [queue](DecodedBlock& block, CBlockBuffer& buffer) mutable {
            return queue.Pop(&block, &buffer);
        };
        links.callback = &callback_;
        links.secondsBefore = [] { return 7u; };
        links.errors = &errors_;
        links.settings = [this] {
            std::lock_guard lock(settingsMutex_);
            return settings_;
        };
        renderer_ = std::make_unique<CWaveDataPlay>(std::move(links));
        // As the player does: a queued block wakes the feeder.
        queue_.SetDataListener([r = renderer_.get()] { r->NotifyData(); });
    }

    void SetDevice(std::u16string name, int decodeMode = 0)
    {
        std::lock_guard lock(settingsMutex_);
        settings_.device = std::move(name);
        settings_.decodeMode = decodeMode;
    }

    // Queues a track in blocks of blockFrames frames, then its end block.
    void PushTrack(int slot, const std::vector<std::uint8_t>& bytes, std::uint32_t code,
                   unsigned channels, std::uint32_t rate, std::size_t blockFrames = 1000)
    {
        const std::size_t frameBytes = FormatContainerBytes(code) * channels;
        const std::size_t step = blockFrames * frameBytes;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            DecodedBlock block;
            block.data = const_cast<std::uint8_t*>(bytes.data() + at);
            // The last block takes what is left, which may end inside a frame. An empty track
            // skips the loop and sends just the end block.
            block.bytes = static_cast<std::uint32_t>(std::min(step, bytes.size() - at));
            block.sampleFormat = code;
            block.channels = channels;
            block.rate = rate;
            block.slot = slot;
            ASSERT_EQ(queue_.Push(&block, 0), QueueResult::Done);
        }
        DecodedBlock end;
        end.sampleFormat = code;
        end.channels = channels;
        end.rate = rate;
        end.slot = slot;
        ASSERT_EQ(queue_.Push(&end, 0), QueueResult::Done);
    }

    // Chunks the feeder makes of a slot: full ones, the partial one and the end mark.
    static std::size_t ChunksFor(std::size_t deviceWords)
    {
        // deviceWords is for one channel, so 9000 stereo frames count as 9000; each word takes
        // four bytes.
        return deviceWords * 4 / CWaveDataPlay::kChunkBytes + 2;
    }

    // Starts paused so the feeder converts everything first, then lets the
    // driver run: the capture then holds no silence from the feeder falling behind.
    void StartConverted(std::uint32_t bits, double rate, std::size_t chunks0, std::size_t chunks1)
    {
        ASSERT_EQ(renderer_->StartOutput(bits, true, rate), 0);
        // The tracks must already be queued: both counts have to match exactly, or this waits
        // until the time-out and fails.
        ASSERT_TRUE(WaitUntil([&] {
            return renderer_->QueuedChunks(0) == chunks0 && renderer_->QueuedChunks(1) == chunks1;
        })) << renderer_->QueuedChunks(0)
            << " " << renderer_->QueuedChunks(1);
        ASSERT_EQ(renderer_->TogglePause(), 2);
        ASSERT_EQ(renderer_->TogglePause(), 1);
    }

    // Looks at the condition before the clock, so one that already holds succeeds whatever the
    // time-out. The condition is run again after each pause until it is true, so its side effects
    // repeat.
    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Waits for a posted message of that number; every message taken is logged.
    bool WaitForMessage(std::uint32_t message, Msg& found, int timeoutMs = 20000)
    {
        return WaitUntil(
            [&] {
                Msg msg;
                while (PeekMessage(msg, 0, 0, true)) {
                    posted_.push_back(msg);
                    // Returns at the first match and leaves later messages queued, so a second
                    // wait finds the next track's end. Messages skipped on the way go to posted_
                    // and no later wait finds them, so waits must follow the order of posting.
                    if (msg.message == message) {
                        found = msg;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }

    // Returns the whole log since the test began, including what WaitForMessage took, not just the
    // new messages.
    std::vector<Msg> Posted()
    {
        Msg msg;
        while (PeekMessage(msg, 0, 0, true))
            posted_.push_back(msg);
        return posted_;
    }

    std::vector<std::string> LogLines(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& line : ReadCaptureLog(CaptureFolder()))
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    CaptureFile LastCapture()
    {
        const auto files = ListCaptureFiles(CaptureFolder());
        EXPECT_FALSE(files.empty());
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // the caller goes on with an empty capture.
        if (files.empty())
            return {};
        std::string error;
        auto file = ReadCaptureFile(files.back(), &error);
        EXPECT_TRUE(file.has_value()) << error;
        return file ? *file : CaptureFile{};
    }

    std::shared_ptr<CAsioDeviceHolder> holder_;
    CDecodedDataQueue queue_;
    RecordingErrors errors_;
    RecordingCallback callback_;
    std::mutex settingsMutex_;
    TkEngineSettings settings_;
    std::unique_ptr<CWaveDataPlay> renderer_;
    std::vector<Msg> posted_;
};

}  // namespace velmar::test
