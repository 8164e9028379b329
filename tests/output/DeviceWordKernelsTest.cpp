/*
 * Pins down the 32-bit words that the conversion kernels hand to a device for PCM, native DSD and
 * DSD packed into PCM (DoP). Single samples are checked through a table, whole blocks mostly
 * through a helper that collects one word array per output channel. The caller owns the DopPhase
 * and passes it to each conversion, because the DoP markers must go on alternating from one call
 * to the next. Output with no source data has to be the silence of its mode, which is zero only
 * for PCM.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "output/DeviceWordKernels.h"

namespace velmar {
namespace {

// Copies the value as it lies in memory, so float rows are in the byte order of the host.
template <typename T>
std::vector<std::uint8_t> BytesOf(T value)
{
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

struct ReaderCase {
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    std::uint32_t code;
    std::vector<std::uint8_t> sample;
    WordMode mode;
    // Unsigned, so that words with the top bit set can be written in hex; the signed result is
    // cast before the comparison.
    std::uint32_t word;
};

class SampleReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(SampleReaderTable, GivesTheDeviceWord)
{
    const ReaderCase& c = GetParam();
    EXPECT_EQ(static_cast<std::uint32_t>(ReadSampleWord(c.code, c.sample.data(), c.mode)), c.word);
}

// Integer samples are moved to the top of the word: bytes 34 12 are 0x1234 and become 0x12340000.
// Floats are scaled by 2147483647 and cut toward zero: 0.5 gives 1073741823.5, hence 0x3FFFFFFF,
// and -0.25 gives -536870911. Values beyond one are clipped to the words of 1.0 and -1.0, so
// 0x80000000 does not arise from a float, and NaN becomes 0. A code without a reader gives the
// silence of the mode, not an error.
INSTANTIATE_TEST_SUITE_P(
    Rows, SampleReaderTable,
    ::testing::Values(
        ReaderCase{"pcm16_pos", kSampleFormatPcm16, {0x34, 0x12}, WordMode::Pcm, 0x12340000u},
        ReaderCase{"pcm16_neg", kSampleFormatPcm16, {0x00, 0x80}, WordMode::Pcm, 0x80000000u},
        ReaderCase{"pcm16_m1", kSampleFormatPcm16, {0xFF, 0xFF}, WordMode::Pcm, 0xFFFF0000u},
        ReaderCase{"pcm24_pos", kSampleFormatPcm24, {0x56, 0x34, 0x12}, WordMode::Pcm, 0x12345600u},
        ReaderCase{"pcm24_neg", kSampleFormatPcm24, {0x01, 0x00, 0x80}, WordMode::Pcm, 0x80000100u},
        ReaderCase{
            "pcm32", kSampleFormatPcm32, {0x78, 0x56, 0x34, 0x92}, WordMode::Pcm, 0x92345678u},
        ReaderCase{"f32_half", kSampleFormatFloat32, BytesOf(0.5f), WordMode::Pcm, 0x3FFFFFFFu},
        ReaderCase{"f32_over", kSampleFormatFloat32, BytesOf(1.5f), WordMode::Pcm, 0x7FFFFFFFu},
        ReaderCase{"f32_under", kSampleFormatFloat32, BytesOf(-1.5f), WordMode::Pcm, 0x80000001u},
        ReaderCase{"f32_one", kSampleFormatFloat32, BytesOf(1.0f), WordMode::Pcm, 0x7FFFFFFFu},
        ReaderCase{"f32_minus_one", kSampleFormatFloat32, BytesOf(-1.0f), WordMode::Pcm,
                   0x80000001u},
        ReaderCase{"f32_nan", kSampleFormatFloat32,
                   BytesOf(std::numeric_limits<float>::quiet_NaN()), WordMode::Pcm, 0u},
        ReaderCase{"f64_over", kSampleFormatFloat64, BytesOf(1.5), WordMode::Pcm, 0x7FFFFFFFu},
        ReaderCase{"f64_under", kSampleFormatFloat64, BytesOf(-1.5), WordMode::Pcm, 0x80000001u},
        ReaderCase{"f64_quarter_neg", kSampleFormatFloat64, BytesOf(-0.25), WordMode::Pcm,
                   static_cast<std::uint32_t>(-536870911)},
        ReaderCase{"dsd_native",
                   kSampleFormatDsd32,
                   {0x11, 0x22, 0x33, 0x44},
                   WordMode::DsdNative,
                   0x44332211u},
        ReaderCase{"unknown_pcm", 0x55010101u, {1, 2, 3, 4, 5}, WordMode::Pcm, 0u},
        ReaderCase{"pcm8_has_no_row", kSampleFormatPcm8, {0x7F}, WordMode::Pcm, 0u},
        ReaderCase{"unknown_native", 0u, {1, 2, 3, 4}, WordMode::DsdNative, 0x96969696u},
        ReaderCase{"unknown_dop", 0u, {1, 2, 3, 4}, WordMode::DsdOverPcm, 0x05969600u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceWordKernels, DopPackingAndSilence)
{
    // Four DSD bytes fill two DoP words: A1 B2 under marker 05, then C3 D4 under marker FA. The
    // lowest byte stays zero, as the payload is 24 bits wide.
    const std::uint8_t dsd[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(static_cast<std::uint32_t>(PackDopWord(dsd, false, false)), 0x05A1B200u);
    EXPECT_EQ(static_cast<std::uint32_t>(PackDopWord(dsd, true, true)), 0xFAC3D400u);
    // DoP silence still carries the marker, so it has to follow the alternation like data.
    EXPECT_EQ(static_cast<std::uint32_t>(SilenceWord(WordMode::DsdOverPcm, true)), 0xFA969600u);
    EXPECT_EQ(SilenceWord(WordMode::Pcm), 0);
    EXPECT_EQ(SilenceByte(WordMode::DsdNative), 0x96);
    // Native DSD silence is one repeated byte and can be filled bytewise. A DoP word is not, so
    // its byte value is 0 and real DoP silence needs whole words.
    EXPECT_EQ(SilenceByte(WordMode::DsdOverPcm), 0);
    EXPECT_EQ(SilenceByte(WordMode::Pcm), 0);
}

TEST(DeviceWordKernels, DeviceRates)
{
    // The source rate counts 32-bit groups per channel. Native DSD gives the bit rate, 88200 * 32
    // = 2822400; DoP carries 16 bits per word and so needs twice the source rate, 176400. PCM
    // keeps its rate.
    EXPECT_EQ(DeviceRateFor(88200, WordModeFor(true, true)), 2822400);
    EXPECT_EQ(DeviceRateFor(88200, WordModeFor(true, false)), 176400);
    EXPECT_EQ(DeviceRateFor(44100, WordModeFor(false, true)), 44100);
}

TEST(DeviceWordKernels, ChannelMapping)
{
    // The arguments are the output channel and the number of source channels. A mono source feeds
    // outputs 0 and 1; -1 means that the output has no source and gets silence.
    EXPECT_EQ(SourceChannelFor(0, 1), 0);
    EXPECT_EQ(SourceChannelFor(1, 1), 0);
    EXPECT_EQ(SourceChannelFor(2, 1), -1);
    EXPECT_EQ(SourceChannelFor(1, 2), 1);
    EXPECT_EQ(SourceChannelFor(2, 2), -1);
    EXPECT_EQ(SourceChannelFor(1, 6), 1);
}

// Converts whole blocks into per-channel word arrays.
struct Converted {
    std::vector<std::vector<std::uint32_t>> channels;
};

// The phase is taken by reference, so a caller can continue one marker sequence over several
// calls.
Converted Convert(const BlockView& block, WordMode mode, int outputs, std::size_t first,
                  std::size_t count, DopPhase& phase)
{
    Converted result;
    // The filler differs from every expected word, so a place the kernel failed to write shows up
    // in the comparison.
    result.channels.assign(outputs, std::vector<std::uint32_t>(count, 0xDEADBEEF));
    std::vector<std::uint8_t*> out;
    // Pointers are taken only after all arrays have their final size, since a later resize could
    // move them.
    for (auto& ch : result.channels)
        out.push_back(reinterpret_cast<std::uint8_t*>(ch.data()));
    ConvertWordTimes(block, mode, first, count, out, phase);
    return result;
}

TEST(DeviceWordKernels, MonoIsHeardOnTwoChannelsAndExtraChannelsAreSilent)
{
    const std::int16_t samples[3] = {1, -2, 3};
    BlockView block{
        {reinterpret_cast<const std::uint8_t*>(samples), sizeof samples}, kSampleFormatPcm16, 1};
    DopPhase phase;
    // Four times are asked of a block with three frames, so the last one must be filled with
    // silence.
    const Converted c = Convert(block, WordMode::Pcm, 3, 0, 4, phase);
    const std::vector<std::uint32_t> expected = {0x00010000u, 0xFFFE0000u, 0x00030000u, 0u};
    EXPECT_EQ(c.channels[0], expected);  // the fourth time is past the block's end
    EXPECT_EQ(c.channels[1], expected);
    EXPECT_EQ(c.channels[2], std::vector<std::uint32_t>(4, 0u));
}

TEST(DeviceWordKernels, SourceWithMoreChannelsThanTheDevice)
{
    // Four channels of 24 bits; the device has two.
    std::vector<std::uint8_t> data;
    // Each sample encodes its place: frame 1, channel 1 has bytes 01 01 01 and becomes 0x01010100.
    // Reading with the device's two channels as the stride instead of four would give wrong words
    // in the second frame.
    for (int frame = 0; frame < 2; ++frame)
        for (int ch = 0; ch < 4; ++ch)
            data.insert(data.end(), {std::uint8_t(frame), std::uint8_t(ch), 0x01});
    BlockView block{data, kSampleFormatPcm24, 4};
    DopPhase phase;
    const Converted c = Convert(block, WordMode::Pcm, 2, 0, 2, phase);
    EXPECT_EQ(c.channels[0], (std::vector<std::uint32_t>{0x01000000u, 0x01000100u}));
    EXPECT_EQ(c.channels[1], (std::vector<std::uint32_t>{0x01010000u, 0x01010100u}));
}

TEST(DeviceWordKernels, PartialRangeStartsInsideTheBlock)
{
    const std::int32_t samples[4] = {10, 20, 30, 40};  // two stereo frames
    BlockView block{
        {reinterpret_cast<const std::uint8_t*>(samples), sizeof samples}, kSampleFormatPcm32, 2};
    DopPhase phase;
    // Starts at frame 1 for one time. The result lands at index 0 of the output, so the start
    // offset applies to the source only.
    const Converted c = Convert(block, WordMode::Pcm, 2, 1, 1, phase);
    EXPECT_EQ(c.channels[0], std::vector<std::uint32_t>{30u});
    EXPECT_EQ(c.channels[1], std::vector<std::uint32_t>{40u});
}

TEST(DeviceWordKernels, DopMarkersAlternateAcrossBlocksAndCalls)
{
    // Stereo DSD: frame f, channel c holds bytes {f, c, 0x10 + f, 0x20 + c}.
    auto makeBlock = [](int frames, int base) {
        // The base is added to the first byte only, which tells the two blocks apart in the words
        // of a frame's first half.
        std::vector<std::uint8_t> data;
        for (int f = 0; f < frames; ++f)
            for (int ch = 0; ch < 2; ++ch)
                data.insert(data.end(), {std::uint8_t(base + f), std::uint8_t(ch),
                                         std::uint8_t(0x10 + f), std::uint8_t(0x20 + ch)});
        return data;
    };
    const auto first = makeBlock(3, 0);
    const auto second = makeBlock(2, 100);
    BlockView a{first, kSampleFormatDsd32, 2};
    BlockView b{second, kSampleFormatDsd32, 2};
    // As DoP each frame takes two word times, natively one.
    ASSERT_EQ(BlockWordTimes(a, WordMode::DsdOverPcm), 6u);
    ASSERT_EQ(BlockWordTimes(a, WordMode::DsdNative), 3u);

    // One phase serves all four pieces; a new one per call would restart the markers.
    DopPhase phase;
    std::vector<std::uint32_t> left;
    // Odd-sized pieces, as when a chunk fills inside a block.
    for (auto [block, from, n] :
         {std::tuple{a, 0, 3}, std::tuple{a, 3, 3}, std::tuple{b, 0, 1}, std::tuple{b, 1, 3}}) {
        // Positions count word times, not frames: the first piece of three ends in the middle of
        // frame 1, and the next starts with that frame's second half.
        const Converted c =
            Convert(block, WordMode::DsdOverPcm, 3, std::size_t(from), std::size_t(n), phase);
        left.insert(left.end(), c.channels[0].begin(), c.channels[0].end());
        // The third output has no source. The marker is masked out because it changes from word to
        // word.
        for (std::size_t i = 0; i < c.channels[2].size(); ++i)
            EXPECT_EQ(c.channels[2][i] & 0x00FFFFFFu, 0x969600u);  // packed silence
    }
    ASSERT_EQ(left.size(), 10u);
    // A new phase starts with 05. The second piece begins at index 3 and must therefore begin with
    // FA.
    for (std::size_t i = 0; i < left.size(); ++i)
        EXPECT_EQ(left[i] >> 24, i % 2 == 0 ? 0x05u : 0xFAu) << i;
    EXPECT_EQ(left[0], 0x05000000u);
    EXPECT_EQ(left[1], 0xFA102000u);
    EXPECT_EQ(left[6], 0x05640000u);  // second block, frame 0 (base 100)
    // Word time 3 of the second block is the second half of its frame 1, so the bytes are 0x10 + 1
    // and 0x20.
    EXPECT_EQ(left[9], 0xFA112000u);
}

TEST(DeviceWordKernels, NativeDsdKeepsTheBytesAndPadsWithIdle)
{
    // Channels are interleaved in groups of four bytes, so 1 to 4 belong to the left and 5 to 8 to
    // the right.
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // one stereo frame
    BlockView block{data, kSampleFormatDsd32, 2};
    DopPhase phase;
    std::array<std::uint8_t, 8> left{};
    std::array<std::uint8_t, 8> right{};
    std::uint8_t* out[2] = {left.data(), right.data()};
    // Two times are asked but the block has one, so the second is padded with the idle byte 0x96;
    // zeros would not be DSD silence.
    ConvertWordTimes(block, WordMode::DsdNative, 0, 2, out, phase);
    EXPECT_EQ(left, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 0x96, 0x96, 0x96, 0x96}));
    EXPECT_EQ(right, (std::array<std::uint8_t, 8>{5, 6, 7, 8, 0x96, 0x96, 0x96, 0x96}));
}

TEST(DeviceWordKernels, UndescribableBlockHasNoFrames)
{
    const std::uint8_t data[8] = {};
    // An unknown format has no sample size, and zero channels give no frame size, so both must
    // yield 0 frames rather than a division by zero.
    EXPECT_EQ(BlockFrames(BlockView{data, 0u, 2}), 0u);
    EXPECT_EQ(BlockFrames(BlockView{data, kSampleFormatPcm16, 0}), 0u);
    // A stereo frame of 16 bits takes 4 bytes, so 7 bytes hold one frame and 3 bytes are left
    // over.
    EXPECT_EQ(BlockFrames(BlockView{{data, 7}, kSampleFormatPcm16, 2}),
              1u);  // partial frame dropped
}

}  // namespace
}  // namespace velmar
