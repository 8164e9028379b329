/*
 * Pins down the exact bytes that the sample writer puts into interleaved device frames. Each test
 * hands over one byte pointer per source channel and asks for three device channels, then compares
 * the output with hand-written bytes. Channels without a source must come out as silence, which is
 * zero bytes for PCM and 0x69 for DSD. The PCM test also checks the returned flag, which tells
 * whether the narrower layout kept the whole sample.
 */
#include <gtest/gtest.h>

#include <vector>

#include "output/drivers/alsa/AlsaSampleWriter.h"

namespace velmar {
namespace {

struct PcmCase {
    AlsaLayout layout;
    // The 32-bit source sample, with its value in the top bits, so narrower layouts drop bits from
    // the bottom.
    std::uint32_t word;
    std::vector<std::uint8_t> bytes;  // one channel's sample
    // Expected result of WritePcmFrames: true only if the dropped low bits were all zero.
    bool lossless;
};

TEST(AlsaSampleWriterTest, PcmLayoutsKeepTheTopBitsAndTellLoss)
{
    // For S24Le, 0x80000100 loses its zero low byte and becomes 0xFF800001, stored as 01 00 80 FF.
    // 0x12345678 loses 0x78, so the same layout must report a loss.
    const PcmCase cases[] = {
        {AlsaLayout::S32Le, 0x80000001u, {0x01, 0x00, 0x00, 0x80}, true},
        {AlsaLayout::S24Le, 0x80000100u, {0x01, 0x00, 0x80, 0xFF}, true},  // sign-extended
        {AlsaLayout::S24Le, 0x12345678u, {0x56, 0x34, 0x12, 0x00}, false},
        {AlsaLayout::S24_3Le, 0xFEDCBA00u, {0xBA, 0xDC, 0xFE}, true},
        {AlsaLayout::S16Le, 0xABCD0000u, {0xCD, 0xAB}, true},
        {AlsaLayout::S16Le, 0xABCD0001u, {0xCD, 0xAB}, false},
    };
    for (const PcmCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.layout) << " " << std::hex << c.word);
        const std::uint32_t words[2] = {c.word, c.word};
        // Two entries for three device channels: the second is null and the third has no entry.
        const std::uint8_t* halves[] = {reinterpret_cast<const std::uint8_t*>(words), nullptr};
        const std::size_t unit = LayoutBytes(c.layout);
        // Two frames, three device channels: the second and third get no data.
        std::vector<std::uint8_t> out(2 * 3 * unit, 0xEE);
        // The buffer starts as 0xEE, so a byte the writer skips fails the comparisons below.
        EXPECT_EQ(WritePcmFrames(halves, 2, 3, c.layout, out), c.lossless);
        for (std::size_t f = 0; f < 2; ++f) {
            const auto* frame = out.data() + f * 3 * unit;
            EXPECT_EQ(std::vector<std::uint8_t>(frame, frame + unit), c.bytes);
            EXPECT_EQ(std::vector<std::uint8_t>(frame + unit, frame + 3 * unit),
                      std::vector<std::uint8_t>(2 * unit, 0));
        }
    }
}

TEST(AlsaSampleWriterTest, DsdContainersTakeTheBytesInTheirOrder)
{
    // All source bytes differ between and within the channels, so a swapped or misplaced byte
    // shows.
    const std::uint8_t left[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t right[8] = {11, 12, 13, 14, 15, 16, 17, 18};
    const std::uint8_t* halves[] = {left, right, nullptr};
    struct Case {
        AlsaLayout layout;
        std::vector<std::uint8_t> first;  // the first frame of the three channels
    } cases[] = {
        {AlsaLayout::DsdU32Be, {1, 2, 3, 4, 11, 12, 13, 14, 0x69, 0x69, 0x69, 0x69}},
        {AlsaLayout::DsdU32Le, {4, 3, 2, 1, 14, 13, 12, 11, 0x69, 0x69, 0x69, 0x69}},
        {AlsaLayout::DsdU16Be, {1, 2, 11, 12, 0x69, 0x69}},
        {AlsaLayout::DsdU16Le, {2, 1, 12, 11, 0x69, 0x69}},
        {AlsaLayout::DsdU8, {1, 11, 0x69}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.layout));
        const std::size_t unit = LayoutBytes(c.layout);
        // Eight bytes per channel make 2, 4 or 8 frames. With DsdU32Le the last frame starts at
        // index 12 and its reversed container puts byte 8 there; with DsdU32Be byte 8 is at index
        // 15.
        const std::size_t frames = 8 / unit;
        std::vector<std::uint8_t> out(frames * 3 * unit);
        WriteDsdFrames(halves, frames, 3, c.layout, out);
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + std::ptrdiff_t(3 * unit)),
                  c.first);
        // The last container holds the last bytes of the half.
        EXPECT_EQ(
            out[(frames - 1) * 3 * unit +
                (c.layout == AlsaLayout::DsdU32Le || c.layout == AlsaLayout::DsdU16Le ? 0
                                                                                      : unit - 1)],
            8);
    }
}

}  // namespace
}  // namespace velmar
