/*
 * Checks how the total and available memory figures are taken from text in the /proc/meminfo
 * format. A parameter table feeds single lines to the field parser, one test parses both figures
 * from one text, and the last goes through real files and the size cap. Failure shows as an empty
 * optional, not as zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "platform/MemoryStatus.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

constexpr std::uint64_t KiB = 1024;

struct FieldCase {
    const char* name;
    const char* text;
    // Expected figure in bytes; nullopt means that the text must be refused.
    std::optional<std::uint64_t> available;
};

// gtest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class MemInfoField : public testing::TestWithParam<FieldCase> {};

TEST_P(MemInfoField, ReadsTheMemAvailableLine)
{
    EXPECT_EQ(ParseMemAvailableBytes(GetParam().text), GetParam().available);
}

// The two overflow rows fail at different steps: 99999999999999999999 does not fit 64 bits at all,
// while 18014398509481984 is 2^54, which fits but becomes 2^64 when multiplied by 1024.
INSTANTIATE_TEST_SUITE_P(
    Lines, MemInfoField,
    testing::Values(
        FieldCase{"Spaces", "MemTotal: 9 kB\nMemAvailable:   16 kB\n", 16 * KiB},
        FieldCase{"Tabs", "MemAvailable:\t\t16\tkB\n", 16 * KiB},
        FieldCase{"CarriageReturn", "MemAvailable: 16 kB \r\nCached: 1 kB\n", 16 * KiB},
        FieldCase{"NoUnitIsBytes", "MemAvailable: 4096\n", 4096},
        FieldCase{"LastLineWithoutNewline", "MemFree: 1 kB\nMemAvailable: 2 kB", 2 * KiB},
        FieldCase{"OtherUnit", "MemAvailable: 16 MB\n", std::nullopt},
        FieldCase{"UnitWithTail", "MemAvailable: 16 kBytes\n", std::nullopt},
        FieldCase{"NotANumber", "MemAvailable: lots kB\n", std::nullopt},
        FieldCase{"LongerKeyIsAnotherLine", "MemAvailableX: 16 kB\n", std::nullopt},
        FieldCase{"Missing", "MemTotal: 9 kB\n", std::nullopt},
        FieldCase{"Overflowing", "MemAvailable: 99999999999999999999 kB\n", std::nullopt},
        FieldCase{"OverflowingInBytes", "MemAvailable: 18014398509481984 kB\n", std::nullopt}),
    [](const testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

TEST(MemoryStatus, BothFiguresFromOneText)
{
    const auto m = ParseMemInfo("MemTotal:\t8 kB\nMemFree: 1 kB\nMemAvailable: 3 kB\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->totalPhysical, 8 * KiB);
    EXPECT_EQ(m->availablePhysical, 3 * KiB);
    // One bad figure voids the whole result, although MemAvailable is readable here.
    EXPECT_FALSE(ParseMemInfo("MemTotal: 8 MB\nMemAvailable: 3 kB\n")) << "a unit we do not know";
}

// The readers stop at the size cap: a figure past it is not seen.
TEST(MemoryStatus, ReadersLookAtTheFirst64KiBOnly)
{
    test::TempDir dir;
    const auto write = [&](const std::string& name, std::size_t fillerBytes) {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary);
        out << "MemTotal: 8 kB\n" << std::string(fillerBytes, ' ') << "\nMemAvailable: 3 kB\n";
        return path;
    };
    // The text around the filler takes 35 bytes, so this file ends 65 bytes below the cap. With a
    // filler as long as the cap, the MemAvailable line starts behind it.
    const std::string inside = write("inside", kMaxMemInfoBytes - 100);
    const std::string beyond = write("beyond", kMaxMemInfoBytes);
    EXPECT_EQ(ReadMemAvailableBytes(inside), 3 * KiB);
    ASSERT_TRUE(ReadMemoryStatus(inside));
    EXPECT_EQ(ReadMemoryStatus(inside)->totalPhysical, 8 * KiB);
    EXPECT_FALSE(ReadMemAvailableBytes(beyond));
    EXPECT_FALSE(ReadMemoryStatus(beyond));
    EXPECT_FALSE(ReadMemAvailableBytes((dir / "missing").string()));
    EXPECT_TRUE(ReadMemAvailableBytes("/proc/meminfo")) << "the machine's own";
}

}  // namespace
}  // namespace velmar
