#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plugins/libav/AvContainers.h"

namespace velmar::test {
namespace {

// Opus packets' lengths from their first bytes: every mode's frame sizes and
// the four frame-count codes.
TEST(AvContainers, OpusPacketSamplesFromTheTableOfContents)
{
    struct Case {
        std::vector<std::uint8_t> packet;
        std::uint64_t samples;
    };
    const Case cases[] = {
        {{0 << 3}, 480},                         // SILK 10 ms
        {{3 << 3}, 2880},                        // SILK 60 ms
        {{13 << 3}, 960},                        // hybrid 20 ms
        {{16 << 3}, 120},                        // CELT 2.5 ms
        {{31 << 3}, 960},                        // CELT 20 ms
        {{(31 << 3) | 1}, 1920},                 // two frames, same size
        {{(31 << 3) | 2}, 1920},                 // two frames, different sizes
        {{(16 << 3) | 3, 0x80 | 48}, 48 * 120},  // 48 frames of 2.5 ms (padding flag set)
        {{(31 << 3) | 3}, 0},                    // a frame count without its byte
        {{}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet.empty() ? -1 : c.packet[0]);
        EXPECT_EQ(OpusPacketSamples(c.packet.data(), static_cast<int>(c.packet.size())), c.samples);
    }
}

// The total of a FLAC STREAMINFO, bare or behind the stream marker.
TEST(AvContainers, FlacSetupTotalSamples)
{
    std::vector<std::uint8_t> info(34, 0);
    info[13] = 0x0A;  // the total's top four bits, under the bits per sample
    info[14] = 0x12;
    info[15] = 0x34;
    info[16] = 0x56;
    info[17] = 0x78;
    const std::uint64_t total = 0xA12345678ull;
    EXPECT_EQ(FlacSetupTotalSamples(info.data(), info.size()), total);
    std::vector<std::uint8_t> marked = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    marked.insert(marked.end(), info.begin(), info.end());
    EXPECT_EQ(FlacSetupTotalSamples(marked.data(), marked.size()), total);
    EXPECT_EQ(FlacSetupTotalSamples(info.data(), 33), 0u);
    EXPECT_EQ(FlacSetupTotalSamples(nullptr, 34), 0u);
}

}  // namespace
}  // namespace velmar::test
