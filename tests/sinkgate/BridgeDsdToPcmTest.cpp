// A DSD track played by the renderer to a bridge device with the "DSD to
// PCM" transport, against a private PulseAudio server: the sink's monitor
// carries the conversion kernel's words for the stream, bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/AppErrorManager.h"
#include "output/AsioDevice.h"
#include "output/CAsioDeviceHolder.h"
#include "output/CDsdToPcmKernel.h"
#include "output/CWaveDataPlay.h"
#include "platform/ThreadMessages.h"
#include "sinkgate/BridgeTestSupport.h"
#include "sinkgate/MonitorRecorder.h"
#include "support/PlayerCommandMessages.h"
#include "support/SigmaDelta.h"
#include "toolkit/CDecodedDataQueue.h"
#include "toolkit/DecodedDataQueueNormalAllocator.h"

namespace velmar::test {
namespace {

using namespace std::chrono_literals;

// Turns an error reported by the renderer into a test failure without ending the test. Each UTF-16
// unit is narrowed to one char, so only ASCII text reads correctly.
class NoErrors : public IAppErrorManager {
public:
    void ReportError(const std::u16string& text) override
    {
        ADD_FAILURE() << std::string(text.begin(), text.end());
    }
};

TEST(BridgeDsdToPcmTest, ConvertedDsdReachesTheSinkBitForBit)
{
    // The server comes first because its constructor sets PULSE_SERVER, which leads the bridge and
    // the recorder to it. The sink runs at 176400, the kernel's output rate, which is 2822400 /
    // 16.
    PrivatePulseServer server({{"hires", "Hi-Res Sink", 176400, "", 2}});
    g_server = &server;
    ASSERT_EQ(server.Error(), "");
    auto holder =
        CAsioDeviceHolder::Create(std::filesystem::path(SINKGATE_LIBRARY_PATH).parent_path());
    ASSERT_TRUE(holder->Bridge().Loaded()) << holder->Bridge().LoadError();
    // The renderer posts its messages to this thread, so the queue has to exist before it starts.
    EnsureMessageQueue();

    // 0.3 s of DSD64: a 1 kHz and a 2 kHz tone at the reference level.
    const auto dsd = ModulateDsd(5, 2822400, 2, 0.3, [](std::size_t c, double t) {
        return 0.5 * std::sin(2 * std::numbers::pi * (c ? 2000 : 1000) * t);
    });
    CDsdToPcmKernel kernel;
    ASSERT_TRUE(kernel.Configure(2822400, 176400, 2));
    // Eight bytes are one frame: 32 DSD bits for each of the two channels.
    std::vector<std::int32_t> l(kernel.MaxOutput(dsd.size() / 8)), r(l.size());
    std::int32_t* ptrs[2] = {l.data(), r.data()};
    // The expected words come from one call over the whole stream, while the renderer gets the
    // same stream in blocks.
    const std::size_t n = kernel.Convert(dsd, ptrs);

    CDecodedDataQueue queue(std::make_unique<CDecodedDataQueue::NormalAllocator>(), 0);
    // Each step is 8000 bytes, or 1000 frames, and the last block may be shorter. If the size is
    // an exact multiple of 8000, the final pass pushes a block with null data and 0 bytes.
    for (std::size_t at = 0; at <= dsd.size(); at += 8 * 1000) {
        DecodedBlock block;
        block.data = at < dsd.size() ? const_cast<std::uint8_t*>(dsd.data() + at) : nullptr;
        block.bytes = static_cast<std::uint32_t>(std::min<std::size_t>(8000, dsd.size() - at));
        block.sampleFormat = kSampleFormatDsd32;
        block.channels = 2;
        // The rate counts 32-bit words per channel: 2822400 / 32 = 88200.
        block.rate = 88200;
        ASSERT_EQ(queue.Push(&block, 0), QueueResult::Done);
    }
    DecodedBlock end;
    end.sampleFormat = kSampleFormatDsd32;
    end.channels = 2;
    end.rate = 88200;
    ASSERT_EQ(queue.Push(&end, 0), QueueResult::Done);

    NoErrors errors;
    WaveDataPlayLinks links;
    links.post = PostAsThreadMessages(GetCurrentThreadId());
    // The lambda holds its own copy of the queue, taken after the last push.
    links.pop = [queue](DecodedBlock& block, CBlockBuffer& buffer) mutable {
        return queue.Pop(&block, &buffer);
    };
    links.errors = &errors;
    links.settings = [] {
        TkEngineSettings s;
        s.device = u"WASAPI: Hi-Res Sink";
        s.decodeMode = 2;
        return s;
    };
    auto renderer = std::make_unique<CWaveDataPlay>(std::move(links));
    renderer->PrepareSlot(2, 8, false, 0, 88200, true);

    // Recording starts before the output does, so the first converted words are not lost.
    MonitorRecorder recorder("hires", 176400, 2);
    ASSERT_TRUE(recorder.Ok()) << recorder.Error();
    ASSERT_EQ(Bounded([&] { return renderer->StartOutput(32, false, 88200); }), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            Msg msg;
            // Removes messages as it looks at them, so those before the track's end are dropped.
            while (PeekMessage(msg, 0, 0, true)) {
                if (msg.message == kMsgTrackEnded)
                    return true;
            }
            return false;
        },
        20s));
    Bounded([&] {
        renderer->StopOutput(false);
        return 0;
    });
    // Zero frames at the start of the conversion are trimmed along with the silence, so the wait
    // accepts up to 100 frames fewer than n.
    ASSERT_TRUE(WaitUntil(
        [&] { return DropLeadingSilence(recorder.Words(), 2).size() >= 2 * (n - 100); }, 5s));
    // The renderer goes before ASIOExit(), and the holder is released before Destroy(). g_server
    // is cleared because it points to a local object.
    recorder.Finish();
    renderer.reset();
    Bounded([] { return ASIOExit(); });
    holder.reset();
    CAsioDeviceHolder::Destroy();
    g_server = nullptr;

    // The monitor starts where the first word that is not 0 comes.
    const std::vector<std::uint32_t> got = DropLeadingSilence(recorder.Words(), 2);
    std::size_t first = 0;
    while (first < n && l[first] == 0 && r[first] == 0)
        ++first;
    // Also keeps a conversion that is all zeros from passing as a match of nothing.
    ASSERT_LT(first, 200u);
    // Counts equal frames up to the first difference or the end of either side. The recording is
    // interleaved, so frame k is compared at words 2k and 2k + 1.
    std::size_t matched = 0;
    while (first + matched < n && 2 * matched + 1 < got.size() &&
           got[2 * matched] == static_cast<std::uint32_t>(l[first + matched]) &&
           got[2 * matched + 1] == static_cast<std::uint32_t>(r[first + matched]))
        ++matched;
    EXPECT_EQ(matched, n - first);
}

}  // namespace
}  // namespace velmar::test
