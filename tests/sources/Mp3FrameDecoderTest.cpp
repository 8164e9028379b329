/*
 * Runs MP3 bytes through the frame decoder and compares the PCM sample by sample. Several tests
 * decode a whole file in one go as the reference, then feed it in small pieces, into a small
 * buffer or with damage, and expect the same samples or a leading part of them. Where Convert is
 * called directly, Open comes first, the start flag marks a new stream, and the caller moves on by
 * the bytes reported as used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "lib/mpg123/CMp3FrameDecoder.h"
#include "support/Mp3Fixtures.h"

namespace velmar {
namespace {

constexpr Mp3PcmFormat kStereo44{44100, 2, 16};

// The samples are interleaved stereo, so the index is halved to give a frame. The first of equal
// peaks wins, and empty input gives 0.
std::size_t PeakFrame(const std::vector<std::int16_t>& s)
{
    std::size_t best = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > std::abs(s[best]))
            best = i;
    }
    return best / 2;
}

TEST(Mp3FrameDecoder, SuggestsSixteenBitsAtTheStreamsRateAndChannels)
{
    struct Case {
        int layer;
        std::uint32_t rate;
        std::uint16_t channels;
        bool ok;
    };
    const Case cases[] = {
        {3, 44100, 2, true},  {3, 22050, 1, true},  {3, 8000, 2, true},   {2, 44100, 2, false},
        {1, 44100, 2, false}, {3, 96000, 2, false}, {3, 44100, 0, false}, {3, 44100, 3, false},
    };
    // The format is looked at only for accepted cases, since nothing is expected of it after a
    // refusal.
    for (const Case& c : cases) {
        Mp3PcmFormat f;
        ASSERT_EQ(CMp3FrameDecoder::SuggestFormat(c.layer, c.rate, c.channels, &f), c.ok)
            << c.layer << " " << c.rate << " " << c.channels;
        if (c.ok) {
            EXPECT_EQ(f.rate, c.rate);
            EXPECT_EQ(f.channels, c.channels);
            EXPECT_EQ(f.bitsPerSample, 16);
        }
    }
}

TEST(Mp3FrameDecoder, DecodesEveryFrameWithTheDecoderDelay)
{
    const auto file = test::ReadFileBytes(test::Mp3Fixture("cbr.mp3"));
    const auto whole = test::RawDecode(file, kStereo44, 1u << 20);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole.size() % (2 * 1152), 0u) << "whole frames only";
    // The Info frame decodes to a frame of silence; then the encoder's 576
    // and the decoder's 529 samples lead the impulse at 30000.
    EXPECT_TRUE(
        std::all_of(whole.begin(), whole.begin() + 2 * 1152, [](auto s) { return s == 0; }));
    EXPECT_NEAR(static_cast<double>(PeakFrame(whole)), 1152 + 576 + 529 + 30000, 1.0);
    // Pieces of one byte cut through every frame header, so unfinished frames must be carried from
    // call to call.
    for (std::size_t piece : {1u, 417u, 5000u}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(test::RawDecode(file, kStereo44, piece), whole);
    }
}

TEST(Mp3FrameDecoder, StartFlagBeginsAFreshStream)
{
    const auto file = test::ReadFileBytes(test::Mp3Fixture("cbr.mp3"));
    CMp3FrameDecoder decoder;
    ASSERT_TRUE(decoder.Open(kStereo44));
    std::vector<std::uint8_t> out(1 << 20);
    std::vector<std::uint8_t> first;
    for (int round = 0; round < 2; ++round) {
        Mp3ConvertResult r;
        // Layer III frames lean on data from earlier ones. If the start flag left any of the first
        // round behind, the second round's opening samples would differ.
        ASSERT_TRUE(decoder.Convert({file.data() + 20000, 20000},
                                    kMp3ConvertStart | kMp3ConvertBlockAlign, out, &r));
        EXPECT_EQ(r.used, 20000u);
        ASSERT_GT(r.produced, 0u);
        if (round == 0)
            first.assign(out.begin(), out.begin() + r.produced);
        else
            EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + r.produced), first);
    }
}

TEST(Mp3FrameDecoder, SmallOutputKeepsTheRestForLater)
{
    const auto file = test::ReadFileBytes(test::Mp3Fixture("cbr.mp3"));
    const auto whole = test::RawDecode(file, kStereo44, 1u << 20);
    CMp3FrameDecoder decoder;
    ASSERT_TRUE(decoder.Open(kStereo44));
    // 4003 bytes hold 1000 stereo frames and 3 bytes over, which must stay unused.
    std::vector<std::uint8_t> out(1000 * 4 + 3);  // not whole frames of the stream
    std::vector<std::int16_t> got;
    std::size_t pos = 0;
    bool start = true;
    for (int guard = 0; guard < 100000; ++guard) {
        Mp3ConvertResult r;
        const std::span<const std::uint8_t> piece(file.data() + pos, file.size() - pos);
        ASSERT_TRUE(
            decoder.Convert(piece, (start ? kMp3ConvertStart : 0) | kMp3ConvertEnd, out, &r));
        start = false;
        EXPECT_EQ(r.produced % 4, 0u);
        pos += r.used;
        const auto* s = reinterpret_cast<const std::int16_t*>(out.data());
        got.insert(got.end(), s, s + r.produced / 2);
        // A call may use no input while it still hands out stored samples, so only a call that
        // does neither marks the end.
        if (r.produced == 0 && r.used == 0)
            break;
    }
    EXPECT_EQ(got, whole);
}

TEST(Mp3FrameDecoder, StopsAtDamageAndSurvivesGarbage)
{
    auto file = test::ReadFileBytes(test::Mp3Fixture("notag.mp3"));
    const auto whole = test::RawDecode(file, kStereo44, 1u << 20);
    const std::size_t damage = file.size() / 2;
    // 600 bytes are more than one frame of 418, so at least one frame header is overwritten.
    std::fill(file.begin() + damage, file.begin() + damage + 600, 0x55);
    const auto cut = test::RawDecode(file, kStereo44, 1u << 20);
    EXPECT_LT(cut.size(), whole.size());
    // Dividing by 418 gives the frames before the damage. At byte 41800 that is 100, and 98 to 101
    // decoded frames would be accepted.
    EXPECT_GE(cut.size() / 2, (damage / 418 - 2) * 1152);
    EXPECT_LE(cut.size() / 2, (damage / 418 + 1) * 1152) << "no resynchronisation";
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));

    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(100000);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(random());
    EXPECT_LT(test::RawDecode(noise, kStereo44, 4096).size(), 100000u);
    EXPECT_TRUE(test::RawDecode({}, kStereo44, 4096).empty());
    // A mono stream asked for as stereo still gives whole stereo frames.
    const auto mono = test::ReadFileBytes(test::Mp3Fixture("mono22.mp3"));
    EXPECT_EQ(test::RawDecode(mono, {22050, 2, 16}, 1u << 20).size() % (2 * 576), 0u);
}

TEST(Mp3FrameDecoder, OutputSizeFollowsTheBitRate)
{
    // 4000 bytes at 320000 bits a second last 0.1 s, which is 17640 bytes of PCM. The 4608 on top
    // is one frame of 1152 samples at 4 bytes.
    EXPECT_EQ(CMp3FrameDecoder::OutputSizeFor(4000, 320000, kStereo44), 17640u + 4608);
    EXPECT_EQ(CMp3FrameDecoder::OutputSizeFor(1u << 20, 8000, kStereo44), (64u << 10) + 4608)
        << "capped";
    // A bit rate of 0 gives no playing time to work from, so only the one frame of room remains.
    EXPECT_EQ(CMp3FrameDecoder::OutputSizeFor(1000, 0, kStereo44), 4608u);
}

}  // namespace
}  // namespace velmar
