/*
 * Checks the arithmetic around sample formats and memory limits with plain values. Formats become
 * codes, and those codes then determine the length and the filling byte of lead-in silence.
 * Meminfo text becomes a MemoryStatus, the same type from which the limit checks decide whether a
 * track fits.
 */
#include <gtest/gtest.h>

#include "core/SampleFormat.h"
#include "platform/MemoryStatus.h"
#include "toolkit/ExpandToRamLimits.h"
#include "toolkit/LeadInSilence.h"

namespace velmar {
namespace {

WAVEFORMATEX Format(std::uint16_t tag, std::uint16_t channels, std::uint16_t blockAlign)
{
    // The braces zero the remaining fields, so the table's codes rest on tag, channels and block
    // size.
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nBlockAlign = blockAlign;
    return f;
}

TEST(SampleFormatCode, TableOfFormats)
{
    struct Case {
        std::uint16_t tag;
        std::uint16_t channels;
        std::uint16_t blockAlign;
        bool dsd;
        std::uint32_t code;
    };
    // The bytes per sample are the block size divided by the channels: 18 / 6 is 3, the same code
    // as 6 / 2. Sizes without a code, such as 10 / 2, give 0, and so does a DSD block of one byte
    // per channel.
    const Case cases[] = {
        {1, 2, 2, false, 0x11000101},
        {1, 2, 4, false, 0x22010101},
        {1, 2, 6, false, 0x33010101},
        {1, 2, 8, false, 0x44010101},
        {0xFFFE, 6, 18, false, 0x33010101},
        {3, 2, 8, false, 0x44010301},
        {3, 1, 8, false, 0x88010301},
        {3, 2, 4, false, 0},  // 2-byte float does not exist
        {1, 2, 10, false, 0},
        {2, 2, 4, false, 0},  // ADPCM
        {1, 2, 8, true, 0x44020202},
        {1, 2, 2, true, 0},
        {1, 0, 4, false, 0},  // no channels: nothing to divide by
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SampleFormatCodeFor(Format(c.tag, c.channels, c.blockAlign), c.dsd), c.code)
            << "tag " << c.tag << " align " << c.blockAlign << " dsd " << c.dsd;
    }
    // The size is read from the top hex digit, and a size of 5 is answered with 0.
    EXPECT_EQ(FormatContainerBytes(0x43000000), 4u);
    EXPECT_EQ(FormatContainerBytes(0x55000000), 0u);
}

TEST(LeadInSilence, LengthAndPattern)
{
    // 0.1 s at 96000 is 9600 frames, times 2 channels, times 3 bytes: 57600.
    EXPECT_EQ(LeadInBytes(0x33010101, 2, 96000, 0.1), 3u * 2u * 9600u);
    EXPECT_EQ(LeadInBytes(0x44020202, 2, 88200, 0.5), 4u * 2u * 44100u);
    EXPECT_EQ(LeadInBytes(0x22010101, 2, 44100, 0.0), 0u);
    EXPECT_EQ(LeadInBytes(0, 2, 44100, 1.0), 0u) << "unknown format: no silence";
    // 44100 x 0.00001 is 0.441 frames, which is cut to none.
    EXPECT_EQ(LeadInBytes(0x22010101, 1, 44100, 0.00001), 0u) << "less than one frame";
    // Silence in DSD is a bit pattern, not zero bytes, so the filling byte depends on the format
    // code.
    EXPECT_EQ(SilenceByte(0x44020202), 0x96);
    EXPECT_EQ(SilenceByte(0x44010301), 0x00);
}

TEST(MemoryStatus, ParsesMeminfo)
{
    const auto m = ParseMemInfo(
        "MemTotal:       24576000 kB\nMemFree:  100 kB\nMemAvailable:   20000000 kB\n");
    ASSERT_TRUE(m);
    // The file counts in kB of 1024 bytes. Available memory comes from MemAvailable, not from the
    // much smaller MemFree.
    EXPECT_EQ(m->totalPhysical, 24576000ull * 1024);
    EXPECT_EQ(m->availablePhysical, 20000000ull * 1024);
    EXPECT_FALSE(ParseMemInfo("MemTotal: 5 kB\n")) << "no MemAvailable";
    EXPECT_FALSE(ParseMemInfo("MemTotal: x kB\nMemAvailable: 1 kB\n"));
    // The number does not fit in 64 bits and must be refused, not wrapped round.
    EXPECT_FALSE(ParseMemInfo("MemTotal: 99999999999999999999 kB\nMemAvailable: 1 kB\n"));
    EXPECT_TRUE(ReadMemoryStatus()) << "the machine's own /proc/meminfo";
    EXPECT_FALSE(ReadMemoryStatus("/nonexistent/meminfo"));
}

TEST(ExpandToRamLimits, WhenATrackDoesNotFit)
{
    constexpr std::uint64_t GiB = 1ull << 30;
    constexpr std::uint64_t MiB = 1ull << 20;
    struct Case {
        const char* name;
        std::uint64_t total;
        MemoryStatus memory;
        bool tooLarge;
    };
    // Several limits apply together, and any one can refuse. 1300 MiB exceeds 1.2 x 1024 = 1228.8.
    // 700 MiB passes 90 % of 1000 but not the 650 left after the reserve. On a 200 MiB machine,
    // taking 350 away must not wrap round to a huge unsigned value, so even one byte is too much.
    const Case cases[] = {
        {"small track, big machine", 100 * MiB, {24 * GiB, 20 * GiB}, false},
        {"over 3.5 GiB", 3584 * MiB + 1, {64 * GiB, 60 * GiB}, true},
        {"exactly 3.5 GiB", 3584 * MiB, {64 * GiB, 60 * GiB}, false},
        {"more than 1.2 x available", 1300 * MiB, {24 * GiB, 1 * GiB}, true},
        {"available counts at most 4 GiB", 3500 * MiB, {64 * GiB, 60 * GiB}, false},
        {"over 90 % of physical", 950 * MiB, {1 * GiB, 1 * GiB}, true},
        {"less than the 350 MiB reserve leaves", 700 * MiB, {1000 * MiB, 1000 * MiB}, true},
        {"a machine smaller than the reserve", 1, {200 * MiB, 200 * MiB}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackTooLargeForMemory(c.total, c.memory), c.tooLarge) << c.name;
    // The limit itself is not yet low: 199 MiB is, 200 MiB is not.
    EXPECT_TRUE(MemoryRunningLow({8 * GiB, 199 * MiB}));
    EXPECT_FALSE(MemoryRunningLow({8 * GiB, 200 * MiB}));
}

}  // namespace
}  // namespace velmar
