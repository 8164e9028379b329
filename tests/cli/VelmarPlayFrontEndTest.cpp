// velmar-play on the shared front-end library: it reads config.ini as the
// GUI does and names each track's format. The real program on the unpaced
// capture device, the capture file telling how a track went out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugins/DsdFixtures.h"
#include "support/CaptureFiles.h"
#include "support/FileText.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// A short stereo WAV that is never silent.
void WriteWav(const fs::path& path, std::uint32_t frames, std::uint32_t rate = 44100,
              std::uint16_t bits = 16)
{
    const test::Bytes wav =
        test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, rate, bits)),
                               test::Chunk("data", test::Pattern(frames * 2u * (bits / 8u)))}));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
}

struct PlayRun {
    int status = -1;
    std::string out;
    std::string err;
};

class VelmarPlayConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        configFolder_ = fs::path(std::getenv("XDG_CONFIG_HOME")) / "VELMAR" / "VELMAR Audio Player";
        fs::create_directories(configFolder_);
        test::ClearCaptureFolder(test::CaptureFolder());
    }
    void TearDown() override { fs::remove(configFolder_ / "config.ini", ec_); }

    void WriteConfig(const std::string& text)
    {
        std::ofstream(configFolder_ / "config.ini", std::ios::binary) << text;
    }

    // The player under a time limit, so a run that never ends fails instead of hanging.
    PlayRun Play(const std::string& args)
    {
        const fs::path out = dir_ / "out.txt";
        const fs::path err = dir_ / "err.txt";
        const std::string command = "timeout -s KILL 120 '" + std::string(VELMAR_PLAY_BIN) + "' " +
                                    args + " </dev/null >'" + out.string() + "' 2>'" +
                                    err.string() + "'";
        PlayRun run;
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = test::ReadFileText(out);
        run.err = test::ReadFileText(err);
        return run;
    }

    std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

    fs::path configFolder_;
    test::TempDir dir_;
    std::error_code ec_;
};

TEST_F(VelmarPlayConfig, EverySpellingOfTheDecodeModeChoosesTheSameTransport)
{
    // A tenth of a second of DSD64.
    const test::DsdStream dsd = test::MakeStream(2, 2822400 / 8 / 10, 2822400, 11);
    const fs::path track = dir_ / "track.dsf";
    test::WriteBytes(track, test::BuildDsf(dsd));

    struct Case {
        const char* name;
        const char* config;
        bool native;
    };
    const Case cases[] = {
        {"no setting", "", false},
        {"plain", "[Config]\nDecodeMode=1\n", true},
        {"section in lower case", "[config]\nDecodeMode=1\n", true},
        {"key in lower case", "[Config]\ndecodemode=1\n", true},
        {"blanks around the equals sign", "[Config]\nDecodeMode = 1\n", true},
        {"duplicate keys: the first counts", "[Config]\nDecodeMode=1\nDecodeMode=0\n", true},
        {"a choice not offered", "[Config]\nDecodeMode=7\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClearCaptureFolder(test::CaptureFolder());
        WriteConfig(c.config);
        const PlayRun run = Play("--device 'File capture (unpaced)' " + Quoted(track));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.native ? ", DSD Native)" : ", DSD over PCM)"), std::string::npos)
            << run.out;
        const auto files = test::ListCaptureFiles(test::CaptureFolder());
        ASSERT_EQ(files.size(), 1u);
        const auto captured = test::ReadCaptureFile(files[0]);
        ASSERT_TRUE(captured.has_value()) << files[0];
        // Native DSD is recorded as DSDIFF; DSD over PCM goes out as PCM words.
        EXPECT_EQ(captured->dsd, c.native) << files[0];
    }
}

TEST_F(VelmarPlayConfig, RepeatModeOutOfRangeReadsAsNoRepeat)
{
    const fs::path track = dir_ / "short.wav";
    WriteWav(track, 4410);
    WriteConfig("[Config]\nRepeatMode=99\n");
    const PlayRun run = Play("--device 'File capture (unpaced)' " + Quoted(track));
    // Read as repeating the playlist, the run would never end.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ListCaptureFiles(test::CaptureFolder()).size(), 1u);

    // A repeat mode the program offers is taken from the file unless the
    // option says otherwise.
    WriteConfig("[Config]\nRepeatMode=2\n");
    const PlayRun overridden =
        Play("--repeat off --device 'File capture (unpaced)' " + Quoted(track));
    EXPECT_EQ(overridden.status, 0) << overridden.err;
}

TEST_F(VelmarPlayConfig, ConfiguredDeviceIsMatchedWithoutLetterCase)
{
    const fs::path track = dir_ / "short.wav";
    WriteWav(track, 4410);
    WriteConfig("[CONFIG]\ndevice = file capture (UNPACED)\n");
    const PlayRun run = Play(Quoted(track));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "velmar-play: playing on 'File capture (unpaced)'\n");
    // The file is left as it was.
    EXPECT_EQ(test::ReadFileText(configFolder_ / "config.ini"),
              "[CONFIG]\ndevice = file capture (UNPACED)\n");
}

TEST_F(VelmarPlayConfig, ListAndStatusLineNameTheDepthAndTheDsdRate)
{
    WriteWav(dir_ / "hires.wav", 9600, 96000, 24);
    const std::string encode =
        "flac -s -f -o " + Quoted(dir_ / "hires.flac") + " " + Quoted(dir_ / "hires.wav");
    ASSERT_EQ(std::system(encode.c_str()), 0);
    WriteWav(dir_ / "cd.wav", 4410);
    const test::DsdStream dsd128 = test::MakeStream(2, 5644800 / 8 / 10, 5644800, 5);
    test::WriteBytes(dir_ / "dsd128.dsf", test::BuildDsf(dsd128));
    const std::string tracks = Quoted(dir_ / "hires.flac") + " " + Quoted(dir_ / "cd.wav") + " " +
                               Quoted(dir_ / "dsd128.dsf");

    const PlayRun listed = Play("--list " + tracks);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\tFLAC\t96000\t24-bit\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\tWAVE\t44100\t16-bit\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\tDSF\t5644800\tDSD128\n"), std::string::npos) << listed.out;

    // Not on a terminal, the status line is printed once per track.
    const PlayRun run = Play("--dsd native --device 'File capture (unpaced)' " + tracks);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(FLAC 96 kHz 24-bit, PCM)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(WAVE 44.1 kHz 16-bit, PCM)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(DSF DSD128, DSD Native)"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace velmar
