// DSD files played with the "DSD to PCM" transport through the whole engine
// into the capture device: the words are those of the conversion kernel for
// the same stream, and tracks of the same rate join.
#include <cmath>

#include "output/CDsdToPcmKernel.h"
#include "platform/CModule.h"
#include "player/PlayerFixture.h"
#include "plugins/DsdFixtures.h"

namespace velmar::test {
namespace {

bool PluginsBuilt()
{
    return std::filesystem::exists(ModuleFolder() / "Plugin" / "dsf-reader.ppi");
}

// The kernel's words for the stream played `times` times in a row.
std::vector<std::vector<std::int32_t>> KernelWords(const DsdStream& stream, int times)
{
    std::vector<std::uint8_t> interleaved;
    for (std::size_t i = 0; i < stream.Bytes(); i += 4)
        for (unsigned ch = 0; ch < 2; ++ch)
            interleaved.insert(interleaved.end(), stream.channels[ch].begin() + std::ptrdiff_t(i),
                               stream.channels[ch].begin() + std::ptrdiff_t(i + 4));
    CDsdToPcmKernel kernel;
    EXPECT_TRUE(kernel.Configure(stream.rate, 176400, 2));
    std::vector<std::vector<std::int32_t>> out(2);
    for (int t = 0; t < times; ++t) {
        std::vector<std::int32_t> l(kernel.MaxOutput(interleaved.size() / 8)), r(l.size());
        std::int32_t* ptrs[2] = {l.data(), r.data()};
        const std::size_t n = kernel.Convert(interleaved, ptrs);
        out[0].insert(out[0].end(), l.begin(), l.begin() + std::ptrdiff_t(n));
        out[1].insert(out[1].end(), r.begin(), r.begin() + std::ptrdiff_t(n));
    }
    return out;
}

// Words of the file from `at` on that match want from `from` on (within one
// 24-bit step: the lead-in silence leaves the filters not quite at rest).
std::size_t Matching(const CaptureFile& file, std::uint64_t at,
                     const std::vector<std::vector<std::int32_t>>& want, std::size_t from)
{
    std::size_t i = from;
    for (; i < want[0].size() && at + i < file.Frames(); ++i) {
        for (unsigned c = 0; c < 2; ++c) {
            if (std::abs(double(file.Sample(at + i, c)) - double(want[c][i])) > 256)
                return i - from;
        }
    }
    return i - from;
}

class PlayerDsdToPcmTest : public PlayerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlayerDsdToPcmTest, TrackIsConvertedWordForWord)
{
    if (!PluginsBuilt())
        GTEST_SKIP() << "the reader plug-ins are not built in this build";
    settings_.decodeMode = 2;
    // Only what was written counts: the device paced by the data cannot
    // outrun a feeder that converts slowly (a sanitizer build, a busy machine).
    UseUnpacedCapture();
    const DsdStream stream = MakeStream(2, 2822400 / 8 / 4, 2822400, 9);  // 0.25 s of DSD64
    const std::string name = GetParam();
    WriteBytes(dir_ / name, name == "a.dsf" ? BuildDsf(stream) : BuildDff(stream));
    Add(dir_ / name);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    const auto files = Captures();
    ASSERT_EQ(files.size(), 1u);
    const CaptureFile& file = files[0];
    EXPECT_FALSE(file.dsd);
    EXPECT_EQ(file.rate, 176400u);
    EXPECT_TRUE(reports_.Errors().empty());

    // A render holds the converted track alone: no lead-in, nothing after.
    const auto want = KernelWords(stream, 1);
    EXPECT_EQ(file.Frames(), want[0].size());
    EXPECT_EQ(Matching(file, 0, want, 0), want[0].size());
}

INSTANTIATE_TEST_SUITE_P(Files, PlayerDsdToPcmTest, ::testing::Values("a.dsf", "a.dff"),
                         [](const auto& info) {
                             return std::string(info.param) == "a.dsf" ? "dsf" : "dsdiff";
                         });

TEST_F(PlayerTest, ConvertedDsdTracksOfOneRateJoinWithoutAGap)
{
    if (!PluginsBuilt())
        GTEST_SKIP() << "the reader plug-ins are not built in this build";
    settings_.decodeMode = 2;
    // Only what was written counts: the device paced by the data cannot
    // outrun a feeder that converts slowly (a sanitizer build, a busy machine).
    UseUnpacedCapture();
    const DsdStream stream = MakeStream(2, 2822400 / 8 / 4, 2822400, 5);
    WriteBytes(dir_ / "a.dsf", BuildDsf(stream));
    WriteBytes(dir_ / "b.dsf", BuildDsf(stream));
    Add(dir_ / "a.dsf");
    Add(dir_ / "b.dsf");
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    const auto files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the join kept the device running";
    EXPECT_EQ(LogLines("start").size(), 1u);
    // One stream: the second track follows the first word for word, the
    // filters running on across the join.
    const auto want = KernelWords(stream, 2);
    EXPECT_EQ(files[0].Frames(), want[0].size());
    EXPECT_EQ(Matching(files[0], 0, want, 0), want[0].size());
    EXPECT_EQ(Playing().size(), 2u);
}

}  // namespace
}  // namespace velmar::test
