// The buffer switch called by hand: joins and end countdowns buffer by buffer.
#include <gtest/gtest.h>

#include "output/HandDriver.h"
#include "output/RendererFixture.h"

namespace velmar::test {
namespace {

// The parameter says whether the hand driver takes outputReady, which decides when a track with
// nothing to follow is reported as ended: in the switch that played its last frame, or one switch
// later.
class BufferSwitchConcurrencyTest : public RendererTest,
                                    public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        HandDriver::takesOutputReady = GetParam();
        SetDevice(u"Hand driver");
    }

    // One buffer half; answers the track-ended posts it caused.
    std::vector<std::pair<WPARAM, LPARAM>> Switch(int half)
    {
        // The switch runs on the test's own thread; the posts it left are delivered before the
        // message queue is read, or its ends would be missed.
        HandDriver::host->bufferSwitchTimeInfo(nullptr, half, ASIOTrue);
        renderer_->DeliverSwitchPosts();
        std::vector<std::pair<WPARAM, LPARAM>> ends;
        Msg msg;
        // Peeks for kMsgTrackEnded alone and removes what it finds, so an end is not counted again
        // by the next switch.
        while (PeekMessage(msg, kMsgTrackEnded, kMsgTrackEnded, true))
            ends.emplace_back(msg.wParam, msg.lParam);
        return ends;
    }

    // Built with the fixture, so the hand driver is in place before SetUp selects it by name.
    CScopedDriverProvider provider_{std::make_shared<HandDriverProvider>()};
};

using Ends = std::vector<std::pair<WPARAM, LPARAM>>;

// Halves of 64 frames split the 100 of A and 50 of B like this: 64 of A, then 36 of A and 28 of B,
// then 22 of B and 42 of silence.
TEST_P(BufferSwitchConcurrencyTest, JoinPostsInTheSwitchThatJoinedAndStopAfterTheCountdown)
{
    MakeRenderer();
    const auto a = MakePcm16(100, 2, 1);
    const auto b = MakePcm16(50, 2, 2);
    renderer_->PrepareSlot(2, 4, true, 0, 44100, false);
    renderer_->PrepareSlot(2, 4, true, 1, 44100, false);
    PushTrack(0, a, kSampleFormatPcm16, 2, 44100);
    PushTrack(1, b, kSampleFormatPcm16, 2, 44100);
    StartConverted(16, 44100, ChunksFor(100), ChunksFor(50));

    // Checks frames from up to, but not including, to. A 16-bit sample sits in the top of the
    // device's 32-bit word, hence the factor: 3 becomes 196608.
    auto expectFrames = [&](int half, int from, int to, const std::vector<std::uint8_t>& track,
                            int trackFrom) {
        for (int f = from; f < to; ++f)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(HandDriver::Word(c, half, f),
                          Pcm16At(track, 2, std::size_t(trackFrom + f - from), unsigned(c)) * 65536)
                    << "frame " << f << " channel " << c;
    };

    EXPECT_EQ(Switch(0), Ends{});
    expectFrames(0, 0, 64, a, 0);
    EXPECT_EQ(renderer_->SamplesPlayed(), 64u);

    // A ends after 36 frames; B follows in the same buffer.
    EXPECT_EQ(Switch(1), (Ends{{0, 1}}));
    expectFrames(1, 0, 36, a, 64);
    expectFrames(1, 36, 64, b, 0);
    EXPECT_EQ(renderer_->CurrentSlot(), 1);
    EXPECT_EQ(renderer_->SamplesPlayed(), 28u);  // counted from the join

    // B ends after 22 frames with nothing to join: the rest is silence.
    const Ends third = Switch(0);
    expectFrames(0, 0, 22, b, 28);
    for (int f = 22; f < 64; ++f)
        ASSERT_EQ(HandDriver::Word(0, 0, f), 0);
    // Without outputReady the end is held back for one more switch, which must hand out a whole
    // half of silence.
    if (GetParam()) {
        EXPECT_EQ(third, (Ends{{1, 1}}));
    } else {
        EXPECT_EQ(third, Ends{});
        EXPECT_EQ(Switch(1), (Ends{{1, 1}}));
        for (int f = 0; f < 64; ++f)
            ASSERT_EQ(HandDriver::Word(1, 1, f), 0);
    }
    EXPECT_EQ(renderer_->SamplesPlayed(), 0u);
    // The end is posted once; later switches stay quiet.
    EXPECT_EQ(Switch(0), Ends{});
    renderer_->StopOutput(false);
}

TEST_P(BufferSwitchConcurrencyTest, EmptyQueuesGiveSilenceAndCountNothing)
{
    MakeRenderer();
    renderer_->PrepareSlot(2, 4, false, 0, 44100, false);
    ASSERT_EQ(renderer_->StartOutput(16, true, 44100), 0);
    ASSERT_EQ(renderer_->TogglePause(), 2);
    ASSERT_EQ(renderer_->TogglePause(), 1);
    // Nothing queued yet: silence, and nothing counted.
    EXPECT_EQ(Switch(0), Ends{});
    EXPECT_EQ(renderer_->SamplesPlayed(), 0u);
    for (int f = 0; f < 64; ++f)
        ASSERT_EQ(HandDriver::Word(1, 0, f), 0);

    // A full chunk and then some: the track has not ended yet.
    const auto a = MakePcm16(10300, 2, 3);
    PushTrack(0, a, kSampleFormatPcm16, 2, 44100);
    // Wait for the whole track to be queued, or the switch could find too little and play silence.
    ASSERT_TRUE(WaitUntil([&] { return renderer_->QueuedChunks(0) == ChunksFor(10300); }));
    EXPECT_EQ(Switch(1), Ends{});
    // The track starts at its frame 0: the silent switch before has skipped nothing of it.
    for (int f = 0; f < 64; ++f) {
        ASSERT_EQ(HandDriver::Word(0, 1, f), Pcm16At(a, 2, std::size_t(f), 0) * 65536);
        ASSERT_EQ(HandDriver::Word(1, 1, f), Pcm16At(a, 2, std::size_t(f), 1) * 65536);
    }
    EXPECT_EQ(renderer_->SamplesPlayed(), 64u);
    renderer_->StopOutput(false);
}

INSTANTIATE_TEST_SUITE_P(OutputReady, BufferSwitchConcurrencyTest, ::testing::Bool(),
                         [](const auto& info) {
                             return info.param ? std::string("Taken") : std::string("NotTaken");
                         });

}  // namespace
}  // namespace velmar::test
