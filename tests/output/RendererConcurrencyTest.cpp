// The renderer end to end: decoded blocks in, capture files out.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/ErrorTexts.h"
#include "output/CAsioDeviceHolder.h"
#include "output/RendererFixture.h"
#include "output/drivers/capture/CCaptureDriverProvider.h"

namespace velmar::test {
namespace {

using RendererConcurrencyTest = RendererTest;

// Must spell the same name as options.name in FastCapture, because SetDevice selects the device by
// it.
constexpr char16_t kFastDevice[] = u"Renderer capture x10";

// A capture device ten times faster than real time: long enough to watch it
// play, short enough for a test.
std::shared_ptr<IAsioDriverProvider> FastCapture()
{
    CaptureOptions options;
    options.name = "Renderer capture x10";
    options.pace = 10;
    return std::make_shared<CCaptureVariantProvider>(options);
}

// A capture driver that stops calling the host after a number of buffer
// switches, as a driver of a vanished device does, or whose start fails.
class StallingDriver final : public IAsioDriver {
public:
    // Sits between the host and a real capture driver. createBuffers keeps the host's callbacks in
    // host_ and gives the inner driver own_, whose functions count, forward or hold back the
    // calls. ASIO callbacks carry no context pointer, so everything they touch is static and only
    // one such driver can be in use at a time.
    explicit StallingDriver(int switches, ASIOError startResult = ASE_OK)
        : inner_(MakeOptions()), startResult_(startResult)
    {
        // Each new driver, also one made for a reopen, gets the full number of switches and a
        // cleared stall time.
        left_.store(switches);
        stalledAt_.store(0);
        own_.bufferSwitch = [](AsioLong index, ASIOBool direct) {
            // fetch_sub returns the value before the subtraction. With 50 switches, calls 1 to 50
            // see 50 down to 1 and go through; call 51 sees 0 and is the first to stall.
            if (left_.fetch_sub(1) > 0) {
                host_->bufferSwitch(index, direct);
            } else if (resetOnStall_.load()) {
                // Asks for a reset once and goes on calling: only the request can stop it.
                std::int64_t none = 0;
                // Succeeds only while the stall time is still 0, so just the first switch past the
                // limit stores its time and sends the request. Later ones find a time there and
                // merely forward.
                if (stalledAt_.compare_exchange_strong(
                        none, std::chrono::steady_clock::now().time_since_epoch().count()))
                    host_->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
                // Forwarding goes on after the request, so the host never sees the calls dry up
                // and its watchdog has no reason to act.
                host_->bufferSwitch(index, direct);
            } else {
                std::int64_t none = 0;
                // Keeps the time of the first call held back. Later ones must not move it, as the
                // watchdog's delay is measured from it.
                stalledAt_.compare_exchange_strong(
                    none, std::chrono::steady_clock::now().time_since_epoch().count());
            }
        };
        own_.sampleRateDidChange = [](ASIOSampleRate rate) { host_->sampleRateDidChange(rate); };
        // Time info is denied both when asked for directly and when asked about as a selector.
        // Otherwise the inner driver could choose bufferSwitchTimeInfo, which is null here and
        // would bypass the count.
        own_.asioMessage = [](AsioLong selector, AsioLong value, void* message, double* opt) {
            // Only the plain buffer switch is counted.
            if (selector == kAsioSupportsTimeInfo ||
                (selector == kAsioSelectorSupported && value == kAsioSupportsTimeInfo))
                return AsioLong{0};
            return host_->asioMessage(selector, value, message, opt);
        };
        own_.bufferSwitchTimeInfo = nullptr;
    }
    static CaptureOptions MakeOptions()
    {
        CaptureOptions options;
        options.name = "Stalling capture";
        options.pace = 1;
        return options;
    }
    // Raw steady_clock ticks since that clock's epoch; 0 means the driver has not stalled yet.
    static std::int64_t StalledAt() { return stalledAt_.load(); }
    // The setting outlives the driver and is not cleared by the constructor, so a test that turns
    // it on turns it off again.
    static void SetResetOnStall(bool on) { resetOnStall_.store(on); }

    ASIOBool init(void* sys) override { return inner_.init(sys); }
    void getDriverName(std::span<char, kAsioNameLength> name) override
    {
        inner_.getDriverName(name);
    }
    AsioLong getDriverVersion() override { return 1; }
    void getErrorMessage(std::span<char, kAsioErrorMessageLength> text) override
    {
        inner_.getErrorMessage(text);
    }
    ASIOError start() override
    {
        // Counted before the result is chosen, so refused starts count as well. With a failing
        // result the inner driver is not started at all.
        ++starts_;
        return startResult_ != ASE_OK ? startResult_ : inner_.start();
    }
    static int Starts() { return starts_.load(); }
    // The constructor leaves this count alone on purpose: a reopen makes a new driver, and the
    // count has to run across all of them.
    static void ResetStarts() { starts_.store(0); }
    ASIOError stop() override { return inner_.stop(); }
    ASIOError getChannels(AsioLong* in, AsioLong* out) override
    {
        return inner_.getChannels(in, out);
    }
    ASIOError getLatencies(AsioLong* in, AsioLong* out) override
    {
        return inner_.getLatencies(in, out);
    }
    ASIOError getBufferSize(AsioLong* a, AsioLong* b, AsioLong* c, AsioLong* d) override
    {
        return inner_.getBufferSize(a, b, c, d);
    }
    ASIOError canSampleRate(ASIOSampleRate rate) override { return inner_.canSampleRate(rate); }
    ASIOError getSampleRate(ASIOSampleRate* rate) override { return inner_.getSampleRate(rate); }
    ASIOError setSampleRate(ASIOSampleRate rate) override { return inner_.setSampleRate(rate); }
    ASIOError getClockSources(ASIOClockSource* c, AsioLong* n) override
    {
        return inner_.getClockSources(c, n);
    }
    ASIOError setClockSource(AsioLong r) override { return inner_.setClockSource(r); }
    ASIOError getSamplePosition(ASIOSamples* p, ASIOTimeStamp* t) override
    {
        return inner_.getSamplePosition(p, t);
    }
    ASIOError getChannelInfo(ASIOChannelInfo* info) override { return inner_.getChannelInfo(info); }
    ASIOError createBuffers(ASIOBufferInfo* infos, AsioLong n, AsioLong size,
                            ASIOCallbacks* callbacks) override
    {
        // Stored before the inner call, because a driver may send messages to its host while it
        // creates buffers, and own_ forwards them through host_.
        host_ = callbacks;
        return inner_.createBuffers(infos, n, size, &own_);
    }
    ASIOError disposeBuffers() override { return inner_.disposeBuffers(); }
    ASIOError controlPanel() override { return ASE_NotPresent; }
    ASIOError future(AsioLong selector, void* opt) override { return inner_.future(selector, opt); }
    ASIOError outputReady() override { return inner_.outputReady(); }

private:
    // Atomic because the inner driver's thread changes these while the test thread reads or sets
    // them.
    static inline std::atomic<int> left_{0};
    static inline std::atomic<int> starts_{0};
    static inline std::atomic<std::int64_t> stalledAt_{0};
    static inline std::atomic<bool> resetOnStall_{false};
    static inline ASIOCallbacks* host_ = nullptr;
    static inline ASIOCallbacks own_{};
    CCaptureDriver inner_;
    const ASIOError startResult_;
};

class StallingProvider final : public IAsioDriverProvider {
public:
    explicit StallingProvider(ASIOError startResult = ASE_OK) : startResult_(startResult) {}
    void Enumerate(std::vector<AsioDriverEntry>& entries) override
    {
        // The factory captures a copy of the result and not the provider, so a list entry can be
        // used after the provider is gone.
        const ASIOError result = startResult_;
        entries.push_back({"Stalling capture", -1,
                           [result] { return std::make_shared<StallingDriver>(50, result); }});
    }

private:
    ASIOError startResult_;
};

// Picks the track ends out of all posted messages and keeps their order. In wParam, 0 means
// playback went on into the other slot and 1 that it stopped. The playback generation sits in
// lParam from bit 1 upwards, so a refusal in generation 7 gives 14.
std::vector<std::pair<WPARAM, LPARAM>> TrackEnds(const std::vector<Msg>& posted)
{
    std::vector<std::pair<WPARAM, LPARAM>> ends;
    for (const Msg& msg : posted)
        if (msg.message == kMsgTrackEnded)
            ends.emplace_back(msg.wParam, msg.lParam);
    return ends;
}

bool HasText(const std::vector<std::u16string>& texts, std::u16string_view part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::u16string& t) { return t.find(part) != t.npos; });
}

// Both tracks are queued and converted before the device plays, so the join depends on the
// renderer and not on how fast the test delivers data. The capture file is then compared frame by
// frame across the border at frame 30000.
TEST_F(RendererConcurrencyTest, SameRateTracksJoinWithoutAGap)
{
    MakeRenderer();
    const auto a = MakePcm16(30000, 2, 1);
    const auto b = MakePcm16(20001, 2, 2);
    renderer_->PrepareSlot(2, 4, true, 0, 44100, false);
    renderer_->PrepareSlot(2, 4, true, 1, 44100, false);
    PushTrack(0, a, kSampleFormatPcm16, 2, 44100, 999);
    PushTrack(1, b, kSampleFormatPcm16, 2, 44100, 1234);
    StartConverted(16, 44100, ChunksFor(30000), ChunksFor(20001));

    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 0u);  // continued into the other slot
    EXPECT_EQ(msg.lParam, 1);
    EXPECT_EQ(renderer_->CurrentSlot(), 1);
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 1u);  // no third track: stopped
    renderer_->StopOutput(false);

    EXPECT_EQ(LogLines("open").size(), 1u) << "the device was not reopened between the tracks";
    const CaptureFile file = LastCapture();
    ASSERT_EQ(file.channels, 2u);
    // At least, not exactly: the device takes whole buffers, so the last one may reach past the
    // 50001 frames of music. The loop further down expects that rest to be silence.
    ASSERT_GE(file.Frames(), 50001u);
    // Counted and not asserted one by one, so a failure tells how much of the file is wrong: a few
    // frames at the join or everything after it.
    std::size_t mismatches = 0;
    for (std::size_t f = 0; f < 50001; ++f) {
        for (unsigned c = 0; c < 2; ++c) {
            // Sixteen-bit samples sit in the upper half of the 32-bit device word, hence the
            // factor 65536: a sample of -2 is captured as -131072. Frame 30000 is frame 0 of the
            // second track.
            const std::int16_t want = f < 30000 ? Pcm16At(a, 2, f, c) : Pcm16At(b, 2, f - 30000, c);
            if (file.Sample(f, c) != static_cast<std::int32_t>(want) * 65536)
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    for (std::uint64_t f = 50001; f < file.Frames(); ++f)
        ASSERT_EQ(file.Sample(f, 0), 0) << f;
    EXPECT_TRUE(errors_.Texts().empty());
}

// A DSD frame here holds 32 bits per channel, and a DSD-over-PCM word carries 16 of them. Each
// frame at 88200 therefore becomes two words at 176400, the rate of the first track, and 4000
// frames become 8000 words. That is why these two tracks can share one open device.
TEST_F(RendererConcurrencyTest, PcmJoinsDsdOverPcmAtTheSameDeviceRateEvenWhenPreparedLate)
{
    SetDevice(kUnpacedDevice, 0);
    MakeRenderer();
    const auto a = MakePcm16(6000, 2, 16);
    const auto dsd = MakeDsd(4000, 2);
    renderer_->PrepareSlot(2, 4, true, 0, 176400, false);
    PushTrack(0, a, kSampleFormatPcm16, 2, 176400);
    PushTrack(1, dsd, kSampleFormatDsd32, 2, 88200);
    // Passing true holds the converted chunks back until the pause has been toggled twice. Without
    // that the unpaced device could finish the first track before the second slot is prepared.
    ASSERT_EQ(renderer_->StartOutput(16, true, 176400), 0);
    // The feeder converts the next track before the player prepares its slot.
    ASSERT_TRUE(WaitUntil([&] { return renderer_->QueuedChunks(1) == ChunksFor(8000); }));
    renderer_->PrepareSlot(2, 8, true, 1, 88200, true);
    // Toggling returns 2 for paused and 1 for playing. Only the second call lets the device run,
    // and by then both slots are ready.
    ASSERT_EQ(renderer_->TogglePause(), 2);
    ASSERT_EQ(renderer_->TogglePause(), 1);
    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 0u);
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 1u);
    renderer_->StopOutput(false);
    const CaptureFile file = LastCapture();
    ASSERT_GE(file.Frames(), 14000u);
    for (std::size_t f = 0; f < 6000; ++f)
        ASSERT_EQ(file.Sample(f, 0), Pcm16At(a, 2, f, 0) * 65536) << f;
    for (std::size_t w = 0; w < 8000; ++w) {
        // Finds the two source bytes of the left channel for word w. For w = 5 the frame is 2,
        // which starts at byte 16, and the odd word takes the second pair: bytes 18 and 19.
        const std::uint8_t* src = dsd.data() + (w / 2 * 2) * 4 + (w % 2) * 2;
        const std::uint32_t want = (w % 2 == 0 ? 0x05000000u : 0xFA000000u) |
                                   (std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8);
        ASSERT_EQ(static_cast<std::uint32_t>(file.Sample(6000 + w, 0)), want) << w;
    }
}

// Replaces the second track while the first one is loaded and waiting. The file must hold the
// first track followed directly by the third, with nothing left of the second.
TEST_F(RendererConcurrencyTest, DiscardedNextTrackIsReplacedBeforeTheJoin)
{
    MakeRenderer();
    const auto a = MakePcm16(12000, 2, 11);
    const auto b = MakePcm16(9000, 2, 12);
    const auto c = MakePcm16(7000, 2, 13);
    renderer_->PrepareSlot(2, 4, true, 0, 44100, false);
    renderer_->PrepareSlot(2, 4, true, 1, 44100, false);
    PushTrack(0, a, kSampleFormatPcm16, 2, 44100);
    PushTrack(1, b, kSampleFormatPcm16, 2, 44100);
    ASSERT_EQ(renderer_->StartOutput(16, true, 44100), 0);
    ASSERT_TRUE(WaitUntil([&] { return renderer_->QueuedChunks(1) == ChunksFor(9000); }));

    // The list changed: the player drops the next track and queues another.
    renderer_->SetDiscardRequest(1);
    // The request is not yet carried out when the call returns. The slot has to be seen empty
    // before it is prepared and filled again, or chunks of the dropped track could still be
    // counted for the new one.
    ASSERT_TRUE(WaitUntil([&] { return renderer_->QueuedChunks(1) == 0; }));
    renderer_->PrepareSlot(2, 4, true, 1, 44100, false);
    PushTrack(1, c, kSampleFormatPcm16, 2, 44100);
    ASSERT_TRUE(WaitUntil([&] { return renderer_->QueuedChunks(1) == ChunksFor(7000); }));
    // The discard is for slot 1 alone. The full count in slot 0 also shows that the device has
    // taken nothing so far.
    EXPECT_EQ(renderer_->QueuedChunks(0), ChunksFor(12000));
    ASSERT_EQ(renderer_->TogglePause(), 2);
    ASSERT_EQ(renderer_->TogglePause(), 1);

    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 0u);
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 1u);
    renderer_->StopOutput(false);
    const CaptureFile file = LastCapture();
    ASSERT_GE(file.Frames(), 19000u);
    // Frames 0 to 11999 come from the first track and 12000 to 18999 from the replacement, so
    // frame 12000 is compared with its frame 0.
    for (std::size_t f = 0; f < 19000; ++f) {
        const std::int16_t want = f < 12000 ? Pcm16At(a, 2, f, 0) : Pcm16At(c, 2, f - 12000, 0);
        ASSERT_EQ(file.Sample(f, 0), want * 65536) << f;
    }
}

// Delivers one track in two parts and asks for the other slot to be discarded in the gap between
// them. An empty decode queue at that moment must not be taken for the end of the current track.
TEST_F(RendererConcurrencyTest, DiscardWhileTheCurrentTrackIsStillReadKeepsFeedingIt)
{
    MakeRenderer();
    const auto a = MakePcm16(30000, 2, 15);
    // Four bytes make a frame of two 16-bit channels, so the cut after 15000 * 4 bytes falls
    // between two frames.
    const std::vector<std::uint8_t> first(a.begin(), a.begin() + 15000 * 4);
    const std::vector<std::uint8_t> rest(a.begin() + 15000 * 4, a.end());
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    // Filled by hand because PushTrack delivers a track with its end, while this block must leave
    // the track open.
    DecodedBlock block;  // the first half, no end yet
    block.data = const_cast<std::uint8_t*>(first.data());
    block.bytes = static_cast<std::uint32_t>(first.size());
    block.sampleFormat = kSampleFormatPcm16;
    block.channels = 2;
    block.rate = 44100;
    ASSERT_EQ(queue_.Push(&block, 0), QueueResult::Done);
    ASSERT_EQ(renderer_->StartOutput(16, true, 44100), 0);
    // The 15000 frames are more than one chunk and fewer than two. One chunk is queued, and the
    // remainder waits for more data or for the end of the track.
    ASSERT_TRUE(WaitUntil([&] { return renderer_->QueuedChunks(0) == 1; }));
    // The reader is slower than the feeder: the queue is empty for a moment.
    renderer_->SetDiscardRequest(1);
    // Gives the feeder time to meet the request while there is nothing to read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PushTrack(0, rest, kSampleFormatPcm16, 2, 44100);
    // The count is the same as for the track delivered in one piece, so the second part was joined
    // to the held remainder and not begun in a new chunk.
    ASSERT_TRUE(WaitUntil([&] { return renderer_->QueuedChunks(0) == ChunksFor(30000); }));
    ASSERT_EQ(renderer_->TogglePause(), 2);
    ASSERT_EQ(renderer_->TogglePause(), 1);
    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    renderer_->StopOutput(false);
    const CaptureFile file = LastCapture();
    ASSERT_GE(file.Frames(), 30000u);
    for (std::size_t f = 0; f < 30000; ++f)
        ASSERT_EQ(file.Sample(f, 1), Pcm16At(a, 2, f, 1) * 65536) << f;
}

// Gives the feeder far more audio than it may convert ahead, without letting the device take any.
// The chunk count has to climb to the limit and stay there, and the rest of the track must remain
// in the decode queue.
TEST_F(RendererConcurrencyTest, FeederStopsAFewSecondsAheadOfTheDevice)
{
    MakeRenderer();
    const std::size_t frames = 3100000;  // more than 300 chunks of words
    const auto a = MakePcm16(frames, 2, 14);
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    PushTrack(0, a, kSampleFormatPcm16, 2, 44100, 44100);
    ASSERT_EQ(renderer_->StartOutput(16, true, 44100), 0);
    // Two seconds of 32-bit words are 9 chunks; a start's own wait and a
    // refill's worth come first.
    const std::size_t limit = renderer_->QueueLimit();
    EXPECT_GE(limit, 9u);
    EXPECT_LE(limit, 24u);
    ASSERT_TRUE(WaitUntil([&] { return renderer_->QueuedChunks(0) == limit; }));
    // Reaching the limit proves little by itself, as a feeder without one would pass through the
    // same number. The count has to be unchanged after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(renderer_->QueuedChunks(0), limit);
    // Blocks still in the decode queue show that the feeder waits before taking input, not after.
    std::uint32_t left = 0;
    queue_.CountSlot(0, left);
    EXPECT_GT(left, 0u) << "the feeder took blocks it had no room for";
    renderer_->StopOutput(false);  // ends the waiting feeder
    // Stopping also drops the converted chunks.
    EXPECT_EQ(renderer_->QueuedChunks(0), 0u);
}

// The second track is ready in slot 1, but at 48000 while the device runs at 44100. The renderer
// ends with wParam 1 and stays on slot 0 in place of joining, and the player is left to stop and
// start again.
TEST_F(RendererConcurrencyTest, RateChangeStopsAndTheNextStartReopens)
{
    MakeRenderer();
    const auto a = MakePcm16(5000, 2, 3);
    const auto b = MakePcm16(4000, 2, 4);
    renderer_->PrepareSlot(2, 4, true, 0, 44100, false);
    renderer_->PrepareSlot(2, 4, true, 1, 48000, false);
    PushTrack(0, a, kSampleFormatPcm16, 2, 44100);
    PushTrack(1, b, kSampleFormatPcm16, 2, 48000);
    StartConverted(16, 44100, ChunksFor(5000), ChunksFor(4000));
    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 1);
    EXPECT_EQ(renderer_->CurrentSlot(), 0);

    // As the player does: stop, then start the next track afresh.
    renderer_->StopOutput(false);
    // The second track's blocks were converted for the playback that has just stopped, so the
    // queue is cleared and the track is pushed again, now into slot 0.
    queue_.Clear();
    renderer_->PrepareSlot(2, 4, false, 0, 48000, false);
    PushTrack(0, b, kSampleFormatPcm16, 2, 48000);
    StartConverted(16, 48000, ChunksFor(4000), 0);
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    EXPECT_EQ(msg.wParam, 1u);
    renderer_->StopOutput(false);

    const auto opens = LogLines("open");
    ASSERT_EQ(opens.size(), 2u);
    // rfind with position 0 matches only at the start of the line, so it tests for a prefix and
    // whatever follows in the log line is ignored.
    EXPECT_EQ(opens[0].rfind("open 44100 pcm 2", 0), 0u) << opens[0];
    EXPECT_EQ(opens[1].rfind("open 48000 pcm 2", 0), 0u) << opens[1];
    const CaptureFile file = LastCapture();
    EXPECT_EQ(file.rate, 48000u);
    ASSERT_GE(file.Frames(), 4000u);
    for (std::size_t f = 0; f < 4000; ++f)
        ASSERT_EQ(file.Sample(f, 1), Pcm16At(b, 2, f, 1) * 65536) << f;
}

// The marker byte must change with every device word from the start of the track to its end. A
// converter that began anew at a block or chunk border would repeat a marker, and the comparison
// of all 24690 words would find it.
TEST_F(RendererConcurrencyTest, DsdOverPcmMarkersRunUnbrokenAcrossBlocksAndChunks)
{
    SetDevice(kUnpacedDevice, 0);
    MakeRenderer();
    const std::size_t frames = 12345;  // 24690 device words: three chunks, the last partial
    const auto dsd = MakeDsd(frames, 2);
    renderer_->PrepareSlot(2, 8, false, 0, 88200, true);
    PushTrack(0, dsd, kSampleFormatDsd32, 2, 88200, 777);
    StartConverted(24, 88200, ChunksFor(frames * 2), 0);
    // Twice the track's 88200, as each DSD frame fills two device words.
    EXPECT_EQ(renderer_->RequestedRate(), 176400);
    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    renderer_->StopOutput(false);

    ASSERT_EQ(LogLines("open").size(), 1u);
    EXPECT_EQ(LogLines("open")[0].rfind("open 176400 pcm 2", 0), 0u);
    const CaptureFile file = LastCapture();
    ASSERT_FALSE(file.dsd);
    ASSERT_GE(file.Frames(), frames * 2);
    for (std::size_t w = 0; w < frames * 2; ++w) {
        for (unsigned c = 0; c < 2; ++c) {
            const auto word = static_cast<std::uint32_t>(file.Sample(w, c));
            // Adds the channel to the frame's offset. For word 3 of channel 1, the frame is 1 and
            // starts at byte 8, its second channel at 12, and the odd word takes the second pair:
            // (2 + 1) * 4 + 2 = 14, so bytes 14 and 15.
            const std::uint8_t* src = dsd.data() + (w / 2 * 2 + c) * 4 + (w % 2) * 2;
            // From the top: the marker, two DSD bytes in playing order, and a low byte of zero.
            // Even words carry 05 and odd ones FA.
            const std::uint32_t want = (w % 2 == 0 ? 0x05000000u : 0xFA000000u) |
                                       (std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8);
            ASSERT_EQ(word, want) << "word " << w << " channel " << c;
        }
    }
}

// The paced capture records what a DAC receives (the idle pattern after the
// last byte); the unpaced one renders the bytes alone.
TEST_F(RendererConcurrencyTest, DsdNativeKeepsTheBytesAndIdlesWith0x96)
{
    for (const bool paced : {true, false}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        // Both passes share one fixture. Without the clearing, the count of opens and the last
        // capture could include the first pass.
        ClearCaptureFolder(CaptureFolder());
        queue_.Clear();
        SetDevice(paced ? u"File capture" : kUnpacedDevice, 1);
        MakeRenderer();
        const std::size_t frames = 11000;
        const auto dsd = MakeDsd(frames, 2);
        renderer_->PrepareSlot(2, 8, false, 0, 88200, true);
        PushTrack(0, dsd, kSampleFormatDsd32, 2, 88200, 500);
        StartConverted(32, 88200, ChunksFor(frames), 0);
        // 88200 frames of 32 bits each: 88200 * 32 = 2822400 bits per second on each channel.
        EXPECT_EQ(renderer_->RequestedRate(), 2822400);
        Msg msg;
        ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
        EXPECT_EQ(msg.wParam, 1u);
        renderer_->StopOutput(false);

        ASSERT_EQ(LogLines("open").size(), 1u);
        EXPECT_EQ(LogLines("open")[0].rfind("open 2822400 dsd 2", 0), 0u) << LogLines("open")[0];
        const CaptureFile file = LastCapture();
        ASSERT_TRUE(file.dsd);
        // A captured DSD frame is one bit per channel, so the file's frame count is divided by 8
        // to compare bytes. 11000 frames of four bytes give 44000.
        const std::size_t bytesPerChannel = frames * 4;
        // The paced file must be longer than the track, or the idle bytes checked below would not
        // be there to check.
        if (paced)
            ASSERT_GT(file.Frames() / 8, bytesPerChannel);
        else
            ASSERT_EQ(file.Frames() / 8, bytesPerChannel);
        for (std::size_t i = 0; i < bytesPerChannel; ++i)
            for (unsigned c = 0; c < 2; ++c)
                ASSERT_EQ(file.DsdByte(i, c), dsd[(i / 4 * 2 + c) * 4 + i % 4]) << i;
        // Runs zero times for the unpaced file, whose length was asserted to be exactly the
        // track's.
        for (std::size_t i = bytesPerChannel; i < file.Frames() / 8; ++i)
            ASSERT_EQ(file.DsdByte(i, 0), 0x96) << i;
        // Lets go of this pass's renderer before the next one selects another device and makes its
        // own.
        DropRenderer();
    }
}

// Covers both directions of a channel mismatch: one channel is copied to two, while four channels
// on a device of two are an error.
TEST_F(RendererConcurrencyTest, MonoIsHeardOnBothChannelsAndMoreThanTheDeviceHasIsRefused)
{
    MakeRenderer();
    const auto mono = MakePcm16(3000, 1, 5);
    renderer_->PrepareSlot(1, 2, false, 0, 44100, false);
    PushTrack(0, mono, kSampleFormatPcm16, 1, 44100);
    StartConverted(16, 44100, ChunksFor(3000), 0);
    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
    renderer_->StopOutput(false);
    CaptureFile file = LastCapture();
    ASSERT_EQ(file.channels, 2u);
    ASSERT_GE(file.Frames(), 3000u);
    for (std::size_t f = 0; f < 3000; ++f) {
        ASSERT_EQ(file.Sample(f, 0), Pcm16At(mono, 1, f, 0) * 65536);
        ASSERT_EQ(file.Sample(f, 1), Pcm16At(mono, 1, f, 0) * 65536);
    }

    // Four channels on a two-channel device: refused with both counts, never
    // two of them dropped in silence.
    CaptureOptions stereo;
    stereo.name = "Two-channel capture";
    stereo.channels = 2;
    stereo.pace = 0;
    CScopedDriverProvider stereoOnly(std::make_shared<CCaptureVariantProvider>(stereo));
    SetDevice(u"Two-channel capture");
    // Taken before the refused start. The folder still holds the mono capture, so the test
    // compares counts and does not expect an empty folder.
    const std::size_t files = ListCaptureFiles(CaptureFolder()).size();
    queue_.Clear();
    // Removes the track end of the mono playback, which would otherwise show up in front of the
    // refusal's.
    posted_.clear();
    renderer_->PrepareSlot(4, 8, false, 0, 44100, false);
    PushTrack(0, MakePcm16(3000, 4, 6), kSampleFormatPcm16, 4, 44100);
    EXPECT_EQ(renderer_->StartOutput(16, false, 44100), -1);
    EXPECT_EQ(errors_.Texts(),
              std::vector<std::u16string>{TooFewChannelsText(u"Two-channel capture", 2, 4)});
    // A refusal posts a track end as well, so the player learns that this track is over.
    EXPECT_EQ(TrackEnds(Posted()), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}));
    EXPECT_FALSE(renderer_->IsRunning());
    renderer_->StopOutput(false);
    // Nothing was written for it.
    EXPECT_EQ(ListCaptureFiles(CaptureFolder()).size(), files);
}

// Goes through three refusals with one renderer. Neither the texts nor the posted messages are
// cleared in between, so each part looks at the next index or at the last message.
TEST_F(RendererConcurrencyTest, RefusedStartsAreReported)
{
    MakeRenderer();
    // Fewer than 16 bits.
    renderer_->PrepareSlot(2, 2, false, 0, 44100, false);
    EXPECT_EQ(renderer_->StartOutput(8, false, 44100), -1);
    auto texts = errors_.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(HasText(texts, u"PCM"));
    EXPECT_TRUE(HasText(texts, u"44100"));
    EXPECT_EQ(TrackEnds(Posted()), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}));
    EXPECT_FALSE(renderer_->IsRunning());

    // DSD is never sent to the bridge.
    SetDevice(u"WASAPI: Speakers", 1);
    renderer_->PrepareSlot(2, 8, false, 0, 88200, true);
    EXPECT_EQ(renderer_->StartOutput(32, false, 88200), -1);
    texts = errors_.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find(u"DSD"), std::u16string::npos);
    EXPECT_NE(texts[1].find(u"WASAPI: Speakers"), std::u16string::npos);
    // The text names the rate of the DSD stream, 88200 * 32 = 2822400, and not the frame rate
    // passed to StartOutput.
    EXPECT_NE(texts[1].find(u"2822400"), std::u16string::npos);
    EXPECT_EQ(TrackEnds(Posted()).size(), 2u);

    // A device that does not exist: 25024 and stop, for this playback only.
    SetDevice(u"No such device", 0);
    renderer_->SetGeneration(9);
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    // Only a result other than 0 is required here, unlike the exact -1 of the other two refusals.
    EXPECT_NE(renderer_->StartOutput(16, false, 44100), 0);
    texts = errors_.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[2].find(u"No such device"), std::u16string::npos);
    const auto posted = Posted();
    EXPECT_EQ(posted.back().message, kMsgStop);
    EXPECT_EQ(posted.back().wParam, static_cast<WPARAM>(cmd::StopBy::Renderer));
    // The stop message carries the generation as it is, 9, while a track end carries it shifted
    // left by one bit.
    EXPECT_EQ(posted.back().lParam, 9);
    EXPECT_TRUE(ListCaptureFiles(CaptureFolder()).empty());
}

// The frame rate is 1411200 * 2 = 2822400, and 32 bits a frame make 90316800, above the device's
// range. The text has to show that scaled value, which is what the device refused.
TEST_F(RendererConcurrencyTest, RefusedRateIsReportedWithTheScaledRate)
{
    // The capture devices go up to 50 MHz: DSD2048 native needs more.
    SetDevice(kUnpacedDevice, 1);
    MakeRenderer();
    renderer_->PrepareSlot(2, 8, false, 0, 1411200 * 2, true);
    EXPECT_EQ(renderer_->StartOutput(32, false, 1411200 * 2), -1);
    const auto texts = errors_.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(u"DSD"), std::u16string::npos);
    EXPECT_NE(texts[0].find(u"90316800"), std::u16string::npos);
    EXPECT_EQ(TrackEnds(Posted()), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}));
}

// Follows one track through playing, pause, resume and seek, and uses the capture log to see what
// reached the driver: one stop and two starts, but a single open for the whole test.
TEST_F(RendererConcurrencyTest, SeekResetsTheElapsedTimeAndPauseStopsTheDriver)
{
    CScopedDriverProvider fast(FastCapture());
    SetDevice(kFastDevice);
    MakeRenderer();
    // Seconds cannot be turned into samples before a start has set a rate, so the seek fails.
    EXPECT_EQ(renderer_->SeekTo(3), -1);  // no rate asked for yet
    renderer_->SetTrackSeconds(100);
    const auto a = MakePcm16(441000, 2, 7);  // ten seconds
    renderer_->PrepareSlot(2, 4, true, 0, 44100, false);
    PushTrack(0, a, kSampleFormatPcm16, 2, 44100, 4410);
    ASSERT_EQ(renderer_->StartOutput(16, false, 44100), 0);
    // The timer reports each new second while it plays.
    ASSERT_TRUE(WaitUntil([&] {
        // The renderer's timer adds times from another thread, so the list is read under the
        // callback's lock.
        std::lock_guard lock(callback_.mutex_);
        // Searches the whole list and not just its end: at ten times real time, later seconds may
        // have been added before the test looks.
        return std::find(callback_.times.begin(), callback_.times.end(),
                         std::pair<std::int32_t, std::int32_t>{1, 8}) != callback_.times.end();
    }));

    EXPECT_EQ(renderer_->TogglePause(), 2);
    EXPECT_FALSE(renderer_->IsRunning());
    // Read after the pause has returned. An equal value 30 ms later, about 300 ms of audio on this
    // device, shows that the driver has really stopped.
    const std::uint64_t paused = renderer_->SamplesPlayed();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(renderer_->SamplesPlayed(), paused);
    EXPECT_EQ(LogLines("stop").size(), 1u);
    EXPECT_EQ(renderer_->TogglePause(), 1);
    EXPECT_EQ(LogLines("start").size(), 2u);

    // As the player seeks: keep the device, restart from the new place.
    renderer_->StopOutput(true);
    ASSERT_EQ(renderer_->SeekTo(5), 0);
    // The position is counted from the start of the track, 5 * 44100 = 220500 samples, although
    // nothing has been played since the seek.
    EXPECT_EQ(renderer_->SamplesPlayed(), 5u * 44100);
    {
        std::lock_guard lock(callback_.mutex_);
        ASSERT_FALSE(callback_.times.empty());
        // SeekTo reports the new time itself. While stopped, ReportElapsedTime adds nothing, so
        // the same pair must still be last after the call below.
        EXPECT_EQ(callback_.times.back(), (std::pair<std::int32_t, std::int32_t>{5, 12}));
    }
    renderer_->ReportElapsedTime();  // not running: nothing
    {
        std::lock_guard lock(callback_.mutex_);
        EXPECT_EQ(callback_.times.back(), (std::pair<std::int32_t, std::int32_t>{5, 12}));
    }
    renderer_->StopOutput(false);
    EXPECT_EQ(LogLines("open").size(), 1u);
}

// The track claims one second but twenty are queued, so the position runs past the stated length.
// After at least 88200 samples, two seconds, the last report must still say second 1.
TEST_F(RendererConcurrencyTest, ElapsedTimeIsCappedAtTheTrackLength)
{
    CScopedDriverProvider fast(FastCapture());
    SetDevice(kFastDevice);
    MakeRenderer();
    renderer_->SetTrackSeconds(1);
    const auto a = MakePcm16(44100 * 20, 2, 8);
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    PushTrack(0, a, kSampleFormatPcm16, 2, 44100, 4410);
    ASSERT_EQ(renderer_->StartOutput(16, false, 44100), 0);
    ASSERT_TRUE(WaitUntil([&] { return renderer_->SamplesPlayed() >= 2u * 44100; }));
    renderer_->ReportElapsedTime();
    {
        std::lock_guard lock(callback_.mutex_);
        ASSERT_FALSE(callback_.times.empty());
        EXPECT_EQ(callback_.times.back(), (std::pair<std::int32_t, std::int32_t>{1, 8}));
    }
    renderer_->StopOutput(false);
}

// The driver goes silent after 50 switches with plenty of audio left, so neither the end of the
// track nor an error code can end playback. Only the missing calls can.
TEST_F(RendererConcurrencyTest, DriverThatStopsCallingBackEndsPlaybackAfterTheWatchdog)
{
    CScopedDriverProvider stalling(std::make_shared<StallingProvider>());
    SetDevice(u"Stalling capture");
    MakeRenderer();
    const auto a = MakePcm16(44100 * 10, 2, 9);
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    PushTrack(0, a, kSampleFormatPcm16, 2, 44100, 4410);
    renderer_->SetGeneration(3);
    ASSERT_EQ(renderer_->StartOutput(16, false, 44100), 0);

    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgStop, msg, 15000));
    EXPECT_EQ(msg.lParam, 3) << "the stop belongs to this playback";
    // Turns the stored tick count back into a time point of the same clock, so that it can be
    // subtracted from now.
    const auto stalledAt = std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(StallingDriver::StalledAt()));
    ASSERT_NE(StallingDriver::StalledAt(), 0) << "stop came before the driver stalled";
    const auto waited = std::chrono::steady_clock::now() - stalledAt;
    // Twenty to forty ticks of 50 ms: about a second, never at once.
    EXPECT_GE(waited, std::chrono::milliseconds(800));
    // A vanished device is not a finished track: a track end would send the player on to the next
    // one.
    EXPECT_TRUE(TrackEnds(Posted()).empty());
    renderer_->StopOutput(false);
    EXPECT_FALSE(renderer_->IsRunning());
    // Said once, with the device's name, not ended in silence.
    EXPECT_EQ(errors_.Texts(), std::vector<std::u16string>{DeviceStoppedText(u"Stalling capture")});
}

// Here the buffer switches go on after the request, so the watchdog stays quiet and the stop can
// only come from the reset message. The outcome has to match the silent driver's: one text, one
// stop and no track end.
TEST_F(RendererConcurrencyTest, DriverResetRequestWhilePlayingIsReportedAndStops)
{
    CScopedDriverProvider stalling(std::make_shared<StallingProvider>());
    // Must be set before the start, since the driver reads it at its 51st switch.
    StallingDriver::SetResetOnStall(true);
    SetDevice(u"Stalling capture");
    MakeRenderer();
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    PushTrack(0, MakePcm16(44100 * 10, 2, 5), kSampleFormatPcm16, 2, 44100, 4410);
    renderer_->SetGeneration(4);
    ASSERT_EQ(renderer_->StartOutput(16, false, 44100), 0);

    Msg msg;
    ASSERT_TRUE(WaitForMessage(kMsgStop, msg, 15000));
    EXPECT_EQ(msg.lParam, 4) << "the stop belongs to this playback";
    ASSERT_NE(StallingDriver::StalledAt(), 0) << "stop came before the driver stalled";
    renderer_->StopOutput(false);
    StallingDriver::SetResetOnStall(false);
    EXPECT_EQ(errors_.Texts(), std::vector<std::u16string>{DeviceStoppedText(u"Stalling capture")});
    EXPECT_TRUE(TrackEnds(Posted()).empty());
}

// An error code from start is final: one attempt, a text with the code, and a device left closed.
TEST_F(RendererConcurrencyTest, DriverErrorAtStartIsReportedWithItsCode)
{
    CScopedDriverProvider failing(std::make_shared<StallingProvider>(ASE_HWMalfunction));
    SetDevice(u"Stalling capture");
    MakeRenderer();
    StallingDriver::ResetStarts();
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    PushTrack(0, MakePcm16(3000, 2, 17), kSampleFormatPcm16, 2, 44100);
    EXPECT_EQ(renderer_->StartOutput(16, false, 44100), -1);
    EXPECT_EQ(StallingDriver::Starts(), 1);
    const auto texts = errors_.Texts();
    ASSERT_EQ(texts.size(), 1u);
    // -999 is the value of ASE_HWMalfunction.
    EXPECT_NE(texts[0].find(u"-999"), std::u16string::npos);
    EXPECT_EQ(TrackEnds(Posted()), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}));
    EXPECT_FALSE(renderer_->IsRunning());
    EXPECT_EQ(renderer_->OpenRate(), 0);  // the next start opens the device again
}

// ASE_NotPresent is treated as a device that may come back, so the renderer opens it again and
// retries. The first attempt and two more make three starts and three opens, and then the track is
// refused.
TEST_F(RendererConcurrencyTest, DriverGoneAtStartIsReopenedTwiceThenRefused)
{
    CScopedDriverProvider failing(std::make_shared<StallingProvider>(ASE_NotPresent));
    SetDevice(u"Stalling capture");
    MakeRenderer();
    StallingDriver::ResetStarts();
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    PushTrack(0, MakePcm16(3000, 2, 18), kSampleFormatPcm16, 2, 44100);
    EXPECT_EQ(renderer_->StartOutput(16, false, 44100), -1);
    EXPECT_EQ(StallingDriver::Starts(), 3);
    EXPECT_EQ(LogLines("open").size(), 3u);
    EXPECT_TRUE(errors_.Texts().empty());  // no driver code to show
    EXPECT_EQ(TrackEnds(Posted()), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}));
}

// Counts opens and closes in the log to see when the device is reused. The first start finds it
// already open at 44100 and opens nothing; with ramMode set, the next start opens it again
// although the stop asked to keep it.
TEST_F(RendererConcurrencyTest, OpenDeviceIsKeptUnlessExpandToRamIsOn)
{
    MakeRenderer();
    // As at set-up and after the Configure dialog: open before anything plays.
    EXPECT_EQ(renderer_->ReopenDevice(-1, kUnpacedDevice), 0);
    EXPECT_EQ(renderer_->OpenRate(), 44100);
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    PushTrack(0, MakePcm16(2000, 2, 19), kSampleFormatPcm16, 2, 44100);
    ASSERT_EQ(renderer_->StartOutput(16, false, 44100), 0);
    EXPECT_EQ(LogLines("open").size(), 1u);
    renderer_->StopOutput(true);  // as for a seek

    {
        // The renderer reads the settings from its own side, so they are changed under their lock.
        std::lock_guard lock(settingsMutex_);
        settings_.ramMode = 1;
    }
    queue_.Clear();
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    PushTrack(0, MakePcm16(2000, 2, 20), kSampleFormatPcm16, 2, 44100);
    ASSERT_EQ(renderer_->StartOutput(16, false, 44100), 0);
    EXPECT_EQ(LogLines("open").size(), 2u);
    renderer_->StopOutput(false);
    EXPECT_EQ(renderer_->OpenRate(), 0);
    // Kept as a base, because the exact number of closes so far does not matter. Only the one
    // added by CloseDevice is checked.
    const std::size_t closes = LogLines("close").size();
    EXPECT_GE(closes, 2u);

    // The Configure dialog's close: an open device is closed, a closed one left alone.
    EXPECT_EQ(renderer_->ReopenDevice(-1, kUnpacedDevice), 0);
    renderer_->CloseDevice();
    EXPECT_EQ(LogLines("close").size(), closes + 1);
    renderer_->CloseDevice();
    // The second CloseDevice finds no open device and must not reach the driver, so the count
    // stays the same.
    EXPECT_EQ(LogLines("close").size(), closes + 1);
}

// A device of eight outputs gets buffers for the track's channels only, so
// the capture file (the device) holds exactly those; mono is heard on two.
TEST_F(RendererConcurrencyTest, EightChannelDeviceIsOpenedWithTheTracksChannels)
{
    CaptureOptions options;
    options.name = "Renderer capture 8ch";
    options.channels = 8;
    options.pace = 0;
    CScopedDriverProvider eight(std::make_shared<CCaptureVariantProvider>(options));
    SetDevice(u"Renderer capture 8ch");
    MakeRenderer();
    struct Case {
        unsigned channels;
        unsigned fileChannels;
    };
    // The order goes up and down on one renderer at an unchanged rate of 96000, so only the
    // channel count can tell it that the open buffers no longer fit. Two channels after six would
    // show leftovers of the wider set.
    for (const Case c : {Case{1, 2}, Case{6, 6}, Case{2, 2}, Case{3, 3}, Case{8, 8}}) {
        SCOPED_TRACE(c.channels);
        queue_.Clear();
        posted_.clear();
        ClearCaptureFolder(CaptureFolder());
        const auto track = MakePcm16(2500, c.channels, 21 + c.channels);
        // The second argument is the size of a source frame: two bytes for each channel, so 12 for
        // six channels.
        renderer_->PrepareSlot(c.channels, 2 * c.channels, false, 0, 96000, false);
        PushTrack(0, track, kSampleFormatPcm16, c.channels, 96000);
        StartConverted(16, 96000, ChunksFor(2500), 0);
        Msg msg;
        ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
        renderer_->StopOutput(false);
        const CaptureFile file = LastCapture();
        ASSERT_EQ(file.channels, c.fileChannels);
        ASSERT_GE(file.Frames(), 2500u);
        for (std::size_t f = 0; f < 2500; ++f) {
            for (unsigned k = 0; k < c.fileChannels; ++k) {
                // Mono has only source channel 0, which both file channels must repeat; the others
                // map one to one.
                const unsigned from = c.channels == 1 ? 0 : k;
                ASSERT_EQ(file.Sample(f, k), Pcm16At(track, c.channels, f, from) * 65536)
                    << f << " " << k;
            }
        }
    }
    EXPECT_TRUE(errors_.Texts().empty());
}

// A join goes on in the buffers the device has: mono after stereo joins (both
// on two channels), six channels after stereo need the device opened anew.
TEST_F(RendererConcurrencyTest, TracksJoinOnlyOntoTheSameChannels)
{
    CaptureOptions options;
    options.name = "Renderer capture 8ch";
    options.channels = 8;
    options.pace = 0;
    CScopedDriverProvider eight(std::make_shared<CCaptureVariantProvider>(options));
    SetDevice(u"Renderer capture 8ch");
    MakeRenderer();
    struct Case {
        unsigned second;
        bool joins;
    };
    for (const Case c : {Case{1, true}, Case{6, false}}) {
        SCOPED_TRACE(c.second);
        queue_.Clear();
        posted_.clear();
        ClearCaptureFolder(CaptureFolder());
        const auto first = MakePcm16(2000, 2, 40);
        const auto second = MakePcm16(1500, c.second, 41);
        renderer_->PrepareSlot(2, 4, true, 0, 44100, false);
        renderer_->PrepareSlot(c.second, 2 * c.second, true, 1, 44100, false);
        PushTrack(0, first, kSampleFormatPcm16, 2, 44100);
        PushTrack(1, second, kSampleFormatPcm16, c.second, 44100);
        StartConverted(16, 44100, ChunksFor(2000), ChunksFor(1500));
        Msg msg;
        ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
        // In the case without a join, one end with wParam 1 is expected and nothing follows it.
        // Waiting for a second one would time out.
        EXPECT_EQ(msg.wParam, c.joins ? 0u : 1u) << "0: went on into the other slot";
        if (c.joins) {
            ASSERT_TRUE(WaitForMessage(kMsgTrackEnded, msg));
            EXPECT_EQ(msg.wParam, 1u);
        }
        renderer_->StopOutput(false);
        const CaptureFile file = LastCapture();
        ASSERT_EQ(ListCaptureFiles(CaptureFolder()).size(), 1u);
        ASSERT_EQ(file.channels, 2u);
        // Exact, as the unpaced device writes no padding: 2000 + 1500 = 3500 frames after a join,
        // and 2000 when the second track was left alone.
        ASSERT_EQ(file.Frames(), c.joins ? 3500u : 2000u);
        for (std::size_t f = 0; f < file.Frames(); ++f) {
            for (unsigned k = 0; k < 2; ++k) {
                const std::int32_t want =
                    f < 2000 ? Pcm16At(first, 2, f, k) : Pcm16At(second, 1, f - 2000, 0);
                ASSERT_EQ(file.Sample(f, k), want * 65536) << f << " " << k;
            }
        }
    }
}

// The renderer takes no player, queue, error service or settings from
// anywhere but its links: one missing is refused at construction.
TEST(RendererLinks, EachRequiredLinkMissingIsRefused)
{
    RecordingErrors errors;
    const auto complete = [&] {
        WaveDataPlayLinks links;
        links.post = [](const PlayerCommand&) {};
        links.pop = [](DecodedBlock&, CBlockBuffer&) { return QueueResult::Empty; };
        links.errors = &errors;
        links.settings = [] { return TkEngineSettings{}; };
        return links;
    };
    // Shows first that the full set is accepted, so each exception below is due to the one link
    // removed.
    EXPECT_NO_THROW(CWaveDataPlay{complete()});
    const std::vector<std::pair<const char*, void (*)(WaveDataPlayLinks&)>> missing = {
        {"post", [](WaveDataPlayLinks& l) { l.post = nullptr; }},
        {"pop", [](WaveDataPlayLinks& l) { l.pop = nullptr; }},
        {"errors", [](WaveDataPlayLinks& l) { l.errors = nullptr; }},
        {"settings", [](WaveDataPlayLinks& l) { l.settings = nullptr; }},
    };
    for (const auto& [name, drop] : missing) {
        // Every round starts from a full set, so exactly one link is missing each time.
        WaveDataPlayLinks links = complete();
        drop(links);
        EXPECT_THROW(CWaveDataPlay{std::move(links)}, std::invalid_argument) << name;
    }
}

// One way for a start to be refused. The device and rate choose the path, startResult matters only
// for the stalling capture, and channels is left at 2 unless a case needs more.
struct RefusalCase {
    const char* name;
    const char16_t* device;
    int decodeMode;
    bool dsd;
    double rate;
    std::uint32_t bits;
    ASIOError startResult;  // of the stalling capture, for the device named so
    std::uint32_t channels = 2;
};

class RendererRefusals : public RendererTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused track's end carries the playback generation it belongs to, as the
// player drops ends of an older one: without it the player waits for ever.
TEST_P(RendererRefusals, TrackEndCarriesTheCurrentGeneration)
{
    const RefusalCase& k = GetParam();
    // Registered in every case to keep one body for all of them; cases that name another device
    // never create its driver.
    CScopedDriverProvider stalling(std::make_shared<StallingProvider>(k.startResult));
    SetDevice(k.device, k.decodeMode);
    MakeRenderer();
    renderer_->SetGeneration(7);
    // A source frame has four bytes per channel for DSD and two for 16-bit PCM, so six PCM
    // channels make 12.
    renderer_->PrepareSlot(k.channels, (k.dsd ? 4 : 2) * k.channels, false, 0, k.rate, k.dsd);
    EXPECT_EQ(renderer_->StartOutput(k.bits, false, k.rate), -1);
    EXPECT_EQ(errors_.Texts().size(), 1u);
    // Generation 7 shifted left by one gives 14. With generation 0, as in the tests above, an end
    // that left the generation out would look the same.
    EXPECT_EQ(TrackEnds(Posted()), (std::vector<std::pair<WPARAM, LPARAM>>{{1, LPARAM{7 << 1}}}));
    EXPECT_FALSE(renderer_->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RendererRefusals,
    ::testing::Values(
        // 3.072 MHz DSD, the 48 kHz family, has no conversion to PCM.
        RefusalCase{"DsdToPcmAtAnUnconvertibleRate", kUnpacedDevice, 2, true, 96000, 32, ASE_OK},
        RefusalCase{"DsdToABridgeDevice", u"WASAPI: Nowhere", 0, true, 88200, 32, ASE_OK},
        RefusalCase{"PcmOfFewerThanSixteenBits", kUnpacedDevice, 0, false, 44100, 8, ASE_OK},
        RefusalCase{"RateTheDeviceRefuses", kUnpacedDevice, 0, false, 4000, 16, ASE_OK},
        RefusalCase{"DriverErrorAtStart", u"Stalling capture", 0, false, 44100, 16,
                    ASE_HWMalfunction},
        // The stalling capture has two outputs.
        RefusalCase{"MoreChannelsThanTheDeviceHas", u"Stalling capture", 0, false, 44100, 16,
                    ASE_OK, 6}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar::test
