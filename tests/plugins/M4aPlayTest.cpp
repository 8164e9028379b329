#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Module.h"
#include "plugins/M4aFixtures.h"
#include "sources/PluginCtrl.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

TEST(M4aHost, TheDeliveredModuleClaimsM4aInTheOpenFilter)
{
    auto plugins = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(plugins->LoadPluginsFrom(ModuleFolder() / "Plugin"), 0);
    const std::u16string filter = plugins->OpenFileFilter(u"All", {});
    EXPECT_NE(filter.find(u"*.M4A;"), std::u16string::npos) << "in the list of all music";
    EXPECT_NE(filter.find(u"|M4A|*.M4A;"), std::u16string::npos) << "as a type of its own";
    EXPECT_NE(plugins->FindForPath(u"/music/song.m4a"), nullptr);
}

#ifdef VELMAR_PLAY_BIN
TEST(M4aHost, VelmarPlayPlaysAlacAndAacFiles)
{
    TempDir dir;
    fs::remove_all(CaptureFolder());
    const fs::path wav = dir / "in.wav";
    ASSERT_TRUE(MakeToneWav(wav, 44100, 16, 2, 0.6));
    ASSERT_TRUE(EncodeM4a(wav, dir / "lossless.m4a", "-c:a alac", 44100));
    ASSERT_TRUE(EncodeM4a(wav, dir / "lossy.m4a", "-c:a aac", 44100));
    const fs::path err = dir / "err.txt";
    const std::string command = std::string("'") + VELMAR_PLAY_BIN +
                                "' --quiet --device 'File capture' " +
                                Quoted(dir / "lossless.m4a") + " " + Quoted(dir / "lossy.m4a") +
                                " </dev/null >/dev/null 2>" + Quoted(err);
    const int raw = std::system(command.c_str());
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << text.str();
    // The same rate and channels: the AAC track joins the ALAC one in one run
    // (the renderer converts each block by its own format); the ALAC part
    // equals the WAV and the AAC part follows it, not silent.
    const std::vector<fs::path> files = ListCaptureFiles(CaptureFolder());
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::uint8_t> pcm = WavData(wav);
    std::string error;
    const auto lossless = ReadCaptureFile(files[0], &error);
    ASSERT_TRUE(lossless) << error;
    std::uint64_t lead = 0;
    while (lead < lossless->Frames() && lossless->Sample(lead, 0) == 0)
        ++lead;
    ASSERT_GE(lossless->Frames(), lead + pcm.size() / 4);
    for (std::uint64_t f = 0; f < pcm.size() / 4; ++f) {
        const auto want = static_cast<std::int32_t>(
            std::uint32_t(std::uint16_t(pcm[4 * f] | (pcm[4 * f + 1] << 8))) << 16);
        ASSERT_EQ(lossless->Sample(lead + f, 0), want) << "frame " << f;
    }
    std::int64_t peak = 0;
    for (std::uint64_t f = lead + pcm.size() / 4; f < lossless->Frames(); ++f)
        peak = std::max<std::int64_t>(peak, std::abs(std::int64_t{lossless->Sample(f, 0)}));
    EXPECT_GT(peak, 1 << 28);
}
#endif

}  // namespace
}  // namespace velmar::test
