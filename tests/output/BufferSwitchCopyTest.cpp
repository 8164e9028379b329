// The buffer switch's copy over chunk rings and device buffers, driven switch
// by switch on the test's own thread: what the device receives, where slots
// end and join, and that every chunk page comes back to the pool.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "core/DsdBytes.h"
#include "output/AsioSampleSize.h"
#include "output/BufferSwitchCopy.h"
#include "output/DopIdleFill.h"

namespace velmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes of one channel of a track: distinct per channel and slot, never the
// silence of any mode.
Bytes TrackBytes(std::size_t bytes, int channel, int slot)
{
    Bytes out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        auto b = static_cast<std::uint8_t>(
            (i * 13 + std::size_t(channel) * 41 + std::size_t(slot) * 97) % 251 + 1);
        out[i] = b == kDsdIdleByte ? 0x42 : b;
    }
    return out;
}

// The rings, the pool and the device's buffers of one test.
class Stage {
public:
    Stage(int channels, ASIOSampleType type, std::size_t frames)
        : channels_(channels), type_(type), frames_(frames), pool_(4096)
    {
        const std::size_t bytes = AsioBufferHalfBytes(type, frames);
        halves_.assign(std::size_t(channels) * 2, Bytes(bytes, 0xEE));
        for (int c = 0; c < channels; ++c)
            devices_.push_back({nullptr, type});
    }

    // Queues each channel's bytes in chunks of chunkBytes (the last one
    // shorter), then the end mark when asked.
    void Queue(int slot, const std::vector<Bytes>& perChannel, std::size_t chunkBytes, bool end)
    {
        for (int c = 0; c < channels_; ++c) {
            const Bytes& data = perChannel[std::size_t(c)];
            for (std::size_t at = 0; at < data.size(); at += chunkBytes) {
                const std::size_t n = std::min(chunkBytes, data.size() - at);
                pages_.emplace_back(data.begin() + std::ptrdiff_t(at),
                                    data.begin() + std::ptrdiff_t(at + n));
                ASSERT_TRUE(rings_[slot][c].Push({pages_.back().data(), std::uint32_t(n)}));
            }
            if (end) {
                ASSERT_TRUE(rings_[slot][c].Push({}));
            }
        }
    }

    CopyResult Switch(CopyRequest request)
    {
        for (int c = 0; c < channels_; ++c)
            devices_[std::size_t(c)].buffer = Half(c, half_).data();
        request.channels = devices_;
        request.frames = frames_;
        const CopyResult result = CopyBufferHalf(request, rings_, pool_, dop_);
        for (int c = 0; c < channels_; ++c) {
            const Bytes& h = Half(c, half_);
            received_.resize(std::size_t(channels_));
            received_[std::size_t(c)].insert(received_[std::size_t(c)].end(), h.begin(), h.end());
        }
        half_ ^= 1;
        return result;
    }

    Bytes& Half(int c, int half) { return halves_[std::size_t(c) * 2 + std::size_t(half)]; }
    const Bytes& Received(int c) const { return received_.at(std::size_t(c)); }
    std::size_t PooledPages() const { return pool_.Size(); }
    std::size_t Pages() const { return pages_.size(); }
    SlotRings& Rings() { return rings_; }
    std::vector<CopyChannel>& Devices() { return devices_; }
    DopTailState& Dop() { return dop_; }

private:
    int channels_;
    ASIOSampleType type_;
    std::size_t frames_;
    SlotRings rings_{};
    CChunkPool pool_;
    DopTailState dop_;
    std::deque<Bytes> pages_;
    std::vector<Bytes> halves_;
    std::vector<CopyChannel> devices_;
    std::vector<Bytes> received_;
    int half_ = 0;
};

struct StreamCase {
    const char* name;
    int channels;
    ASIOSampleType type;
    WordMode mode;
    std::size_t frames;       // of a buffer half
    std::size_t chunkBytes;   // per channel chunk
    std::size_t firstBytes;   // per channel, slot 0
    std::size_t secondBytes;  // per channel, slot 1; 0: no second track
    bool joinable;
};

class CopyStreams : public ::testing::TestWithParam<StreamCase> {};

// Plays slot 0 and, where it joins, slot 1 to their ends as the renderer
// does, and checks every byte the device received.
TEST_P(CopyStreams, DeviceReceivesTheTracksThenSilence)
{
    const StreamCase& k = GetParam();
    Stage stage(k.channels, k.type, k.frames);
    std::vector<Bytes> first, second;
    for (int c = 0; c < k.channels; ++c) {
        first.push_back(TrackBytes(k.firstBytes, c, 0));
        second.push_back(TrackBytes(k.secondBytes, c, 1));
    }
    stage.Queue(0, first, k.chunkBytes, true);
    if (k.secondBytes > 0)
        stage.Queue(1, second, k.chunkBytes, true);
    const std::size_t halfBytes = AsioBufferHalfBytes(k.type, k.frames);

    int cur = 0;
    bool joinedOnce = false;
    std::uint64_t samplesAfterJoin = 0;
    for (int i = 0; i < 1000; ++i) {
        CopyRequest request;
        request.current = cur;
        request.joinable = k.joinable && cur == 0 && k.secondBytes > 0;
        request.currentMode = k.mode;
        request.otherMode = k.mode;
        const CopyResult r = stage.Switch(request);
        if (r.joined) {
            ASSERT_TRUE(r.slotEnded);
            joinedOnce = true;
            samplesAfterJoin = r.samples;
            cur = 1;
            if (!r.joinedEnded)
                continue;
        }
        if (r.slotEnded || r.joinedEnded)
            break;
    }
    const bool joins = k.joinable && k.secondBytes > 0;
    EXPECT_EQ(joinedOnce, joins);
    const std::uint8_t silence = SilenceByte(k.mode);
    for (int c = 0; c < k.channels; ++c) {
        Bytes expected = first[std::size_t(c)];
        if (joins)
            expected.insert(expected.end(), second[std::size_t(c)].begin(),
                            second[std::size_t(c)].end());
        const Bytes& got = stage.Received(c);
        ASSERT_GE(got.size(), expected.size()) << "channel " << c;
        EXPECT_EQ(got.size() % halfBytes, 0u);
        // Data that end on a half leave their end mark to the next switch,
        // which is a half of silence.
        if (expected.size() % halfBytes == 0)
            EXPECT_EQ(got.size() - expected.size(), halfBytes);
        else
            EXPECT_LT(got.size() - expected.size(), halfBytes)
                << "a whole half of silence too many";
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), got.begin())) << "channel " << c;
        EXPECT_TRUE(std::all_of(got.begin() + std::ptrdiff_t(expected.size()), got.end(),
                                [&](std::uint8_t b) { return b == silence; }))
            << "channel " << c;
    }
    if (joins) {
        // Counted from the join: the part of that half the second track filled.
        const std::size_t tail = halfBytes - k.firstBytes % halfBytes;
        EXPECT_EQ(samplesAfterJoin, AsioSamplesOfBytes(k.type, std::min(tail, k.secondBytes)));
    }
    // Every page played or dropped after an end is back in the pool; a
    // second track that did not join keeps its own.
    const std::size_t kept =
        joins || k.secondBytes == 0
            ? 0
            : std::size_t(k.channels) * ((k.secondBytes + k.chunkBytes - 1) / k.chunkBytes);
    EXPECT_EQ(stage.PooledPages() + kept, stage.Pages());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyStreams,
    ::testing::Values(StreamCase{"PcmStereoChunksLongerThanAHalf", 2, ASIOSTInt32LSB, WordMode::Pcm,
                                 441, 4000, 5000 * 4, 0, false},
                      StreamCase{"PcmStereoJoinInsideAHalf", 2, ASIOSTInt32LSB, WordMode::Pcm, 512,
                                 1000, 3001 * 4, 1777 * 4, true},
                      StreamCase{"PcmJoinRefusedEndsWithSilence", 2, ASIOSTInt32LSB, WordMode::Pcm,
                                 512, 1000, 3001 * 4, 1777 * 4, false},
                      StreamCase{"PcmEndsExactlyOnAHalf", 2, ASIOSTInt32LSB, WordMode::Pcm, 256,
                                 512, 256 * 4 * 3, 0, false},
                      StreamCase{"SixChannelsJoin", 6, ASIOSTInt32LSB, WordMode::Pcm, 300, 2048,
                                 2500 * 4, 900 * 4, true},
                      StreamCase{"MonoDevice", 1, ASIOSTInt32LSB, WordMode::Pcm, 100, 36, 999 * 4,
                                 0, false},
                      StreamCase{"DsdNativeJoin", 2, ASIOSTDSDInt8MSB1, WordMode::DsdNative, 4096,
                                 700, 3000, 2100, true},
                      StreamCase{"JoinedTrackEndsInTheSameHalf", 2, ASIOSTInt32LSB, WordMode::Pcm,
                                 4096, 400, 100 * 4, 200 * 4, true}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(CopyBufferHalf, DryChannelHoldsBackTheOthersAndNothingIsTaken)
{
    Stage stage(2, ASIOSTInt32LSB, 64);
    stage.Queue(0, {TrackBytes(1024, 0, 0), Bytes{}}, 256, false);
    CopyRequest request;
    const CopyResult r = stage.Switch(request);
    EXPECT_FALSE(r.slotEnded);
    EXPECT_EQ(r.samples, 0u);
    EXPECT_EQ(r.filled[0], 0u);
    EXPECT_EQ(stage.Rings()[0][0].Size(), 4u);  // still all there for the next switch
    EXPECT_TRUE(std::all_of(stage.Received(0).begin(), stage.Received(0).end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(CopyBufferHalf, EndingSlotPlaysSilenceWithoutTakingChunks)
{
    Stage stage(2, ASIOSTDSDInt8MSB1, 2048);
    stage.Queue(0, {TrackBytes(512, 0, 0), TrackBytes(512, 1, 0)}, 256, true);
    CopyRequest request;
    request.currentEnding = true;
    request.currentMode = WordMode::DsdNative;
    const CopyResult r = stage.Switch(request);
    EXPECT_FALSE(r.slotEnded);
    EXPECT_EQ(stage.Rings()[0][1].Size(), 3u);
    EXPECT_TRUE(std::all_of(stage.Received(1).begin(), stage.Received(1).end(),
                            [](std::uint8_t b) { return b == kDsdIdleByte; }));
}

TEST(CopyBufferHalf, ChannelsThatCarryNoDataGetZerosAndDoNotHoldBack)
{
    Stage stage(2, ASIOSTInt32LSB, 64);
    stage.Devices()[1].type = ASIOSTInt16LSB;  // not a data type of ours
    stage.Half(1, 0).assign(AsioBufferHalfBytes(ASIOSTInt16LSB, 64), 0xEE);
    stage.Queue(0, {TrackBytes(256, 0, 0), Bytes{}}, 256, false);
    CopyRequest request;
    const CopyResult r = stage.Switch(request);
    EXPECT_EQ(r.filled[0], 256u);
    EXPECT_EQ(r.samples, 0u);  // the last channel counts, and it carries nothing
    const Bytes& zeros = stage.Received(1);
    EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](std::uint8_t b) { return b == 0; }));
}

// Words whose top byte is a DoP marker, as the feeder makes them.
Bytes DopWords(std::size_t words, bool firstSecond)
{
    Bytes out(words * 4);
    bool second = firstSecond;
    for (std::size_t w = 0; w < words; ++w) {
        out[w * 4 + 1] = 0x11;
        out[w * 4 + 2] = 0x22;
        out[w * 4 + 3] = second ? kDopMarkerSecond : kDopMarkerFirst;
        second = !second;
    }
    return out;
}

TEST(CopyBufferHalf, DsdOverPcmTailsContinueTheMarkersOnlyAfterTheFirstData)
{
    Stage stage(2, ASIOSTInt32LSB, 16);
    CopyRequest request;
    request.currentMode = WordMode::DsdOverPcm;
    request.otherMode = WordMode::DsdOverPcm;
    stage.Switch(request);  // before any data: plain silence
    EXPECT_FALSE(stage.Dop().run);
    EXPECT_TRUE(std::all_of(stage.Received(0).begin(), stage.Received(0).end(),
                            [](std::uint8_t b) { return b == 0; }));

    stage.Queue(0, {DopWords(5, false), DopWords(5, false)}, 64, false);
    stage.Switch(request);
    for (int c = 0; c < 2; ++c) {
        const Bytes& got = stage.Received(c);
        // Half 2: five data words, then idle words whose markers go on alternating.
        for (std::size_t w = 16; w < 32; ++w) {
            const bool second = (w - 16) % 2 == 1;
            EXPECT_EQ(got[w * 4 + 3], second ? kDopMarkerSecond : kDopMarkerFirst) << "word " << w;
            if (w >= 21) {
                EXPECT_EQ(got[w * 4 + 1], kDopIdleByte);
                EXPECT_EQ(got[w * 4 + 2], kDopIdleByte);
            }
        }
    }
    EXPECT_TRUE(stage.Dop().run);
    // 16 words a half: the next half starts with the marker after word 31.
    EXPECT_EQ(stage.Dop().nextSecond, false);
    stage.Switch(request);  // no data now: idle words, no plain silence again
    EXPECT_EQ(stage.Received(0)[32 * 4 + 3], kDopMarkerFirst);
    EXPECT_EQ(stage.Received(0)[33 * 4 + 3], kDopMarkerSecond);
}

TEST(ChunkRing, KeepsOrderAcrossTheWrapAndRefusesWhenFull)
{
    CChunkRing ring;
    std::uint8_t page = 0;
    for (std::size_t round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < CChunkRing::kCapacity; ++i)
            ASSERT_TRUE(ring.Push({&page, std::uint32_t(i + 1)}));
        EXPECT_FALSE(ring.Push({&page, 1}));
        for (std::size_t i = 0; i < CChunkRing::kCapacity / 2; ++i)
            ASSERT_EQ(ring.PopFront().bytes, i + 1);
        for (std::size_t i = CChunkRing::kCapacity / 2; i < CChunkRing::kCapacity; ++i)
            ASSERT_EQ(ring.At(i - CChunkRing::kCapacity / 2).bytes, i + 1);
        while (!ring.Empty())
            ring.PopFront();
    }
}

TEST(ChunkPool, GivesBackWhatItTookAndRefusesBeyondItsRoom)
{
    CChunkPool pool(2);
    std::uint8_t a = 0, b = 0, c = 0;
    EXPECT_EQ(pool.Take(), nullptr);
    EXPECT_TRUE(pool.Give(&a));
    EXPECT_TRUE(pool.Give(&b));
    EXPECT_FALSE(pool.Give(&c));
    EXPECT_TRUE(pool.Give(nullptr));  // silence chunks have no page
    EXPECT_EQ(pool.Size(), 2u);
    EXPECT_EQ(pool.Take(), &b);
    EXPECT_EQ(pool.Take(), &a);
    EXPECT_EQ(pool.Take(), nullptr);
}

}  // namespace
}  // namespace velmar
