#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/TextConvert.h"
#include "plugins/DsdFixtures.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"
#include "toolkit/PlaylistFile.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 16-bit stereo WAV of the given frames, never silent.
void WriteWav(const fs::path& path, std::uint32_t frames, std::uint32_t rate = 44100)
{
    std::vector<std::uint8_t> f;
    const std::uint32_t data = frames * 4;
    f.insert(f.end(), {'R', 'I', 'F', 'F'});
    Le(f, 36 + data, 4);
    f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Le(f, 16, 4);
    Le(f, 1, 2);
    Le(f, 2, 2);
    Le(f, rate, 4);
    Le(f, rate * 4, 4);
    Le(f, 4, 2);
    Le(f, 16, 2);
    f.insert(f.end(), {'d', 'a', 't', 'a'});
    Le(f, data, 4);
    for (std::uint32_t i = 0; i < frames * 2; ++i)
        Le(f, (i * 37 % 30000) + 1, 2);
    test::WriteBytes(path, f);
}

struct PlayRun {
    int status = -1;
    std::string out;
    std::string err;
};

class VelmarPlay : public ::testing::Test {
protected:
    void SetUp() override { fs::remove_all(test::CaptureFolder(), ec_); }

    PlayRun Play(const std::string& args)
    {
        const fs::path out = dir_ / "out.txt";
        const fs::path err = dir_ / "err.txt";
        const std::string command = std::string("'") + VELMAR_PLAY_BIN + "' " + args +
                                    " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
        PlayRun run;
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = ReadAll(out);
        run.err = ReadAll(err);
        return run;
    }
    std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

    // A WAV, a DSF and a DFF, and a playlist of them (kinds 2, 4, 4).
    fs::path MixedPlaylist()
    {
        WriteWav(dir_ / "one.wav", 22050);
        const test::DsdStream dsd = test::MakeStream(2, 2822400 / 8 / 4, 2822400, 7);
        test::WriteBytes(dir_ / "two.dsf", test::BuildDsf(dsd));
        test::WriteBytes(dir_ / "three.dff", test::BuildDff(dsd));
        std::vector<TrackInfo> tracks;
        for (const auto& [name, kind] :
             {std::pair{"one.wav", 2}, std::pair{"two.dsf", 4}, std::pair{"three.dff", 4}}) {
            TrackInfo t;
            t.path = Utf8ToUtf16((dir_ / name).string());
            t.sourceKind = kind;
            t.title = Utf8ToUtf16(name);
            tracks.push_back(t);
        }
        const fs::path list = dir_ / "mixed.ppl";
        EXPECT_TRUE(WritePlaylistFile(Utf8ToUtf16(list.string()), tracks));
        return list;
    }

    test::TempDir dir_;
    std::error_code ec_;
};

TEST_F(VelmarPlay, MixedPlaylistPlaysCompletelyOnTheCaptureDevice)
{
    const fs::path list = MixedPlaylist();
    const PlayRun listed = Play("--list " + Quoted(list));
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("one.wav"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("DSF\t2822400"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("DFF\t2822400"), std::string::npos) << listed.out;

    // At the device's pace: the status line names the track playing when the
    // command-line loop looks, so every track must outlast one look.
    const PlayRun run = Play("--device 'File capture' --dsd native " + Quoted(list));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    // The status line names every track with its form of transport.
    EXPECT_NE(run.out.find("[3/3]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DSD Native"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("PCM"), std::string::npos) << run.out;
    // PCM went out at 44100, the DSD tracks natively.
    bool pcm = false;
    bool dsd = false;
    for (const auto& entry : fs::directory_iterator(test::CaptureFolder(), ec_)) {
        const std::string name = entry.path().filename().string();
        pcm = pcm || name.find("pcm-44100") != std::string::npos;
        dsd = dsd || name.find("dsd-2822400") != std::string::npos;
    }
    EXPECT_TRUE(pcm && dsd);
}

TEST_F(VelmarPlay, DsdToPcmConvertsTheDsdTracks)
{
    const fs::path list = MixedPlaylist();
    const PlayRun run = Play("--device 'File capture (unpaced)' --dsd pcm " + Quoted(list));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_NE(run.out.find("[3/3]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DSD to PCM"), std::string::npos) << run.out;
    // The DSD tracks went out as PCM at 176400 Hz; nothing as DSD.
    bool converted = false;
    bool dsd = false;
    for (const auto& entry : fs::directory_iterator(test::CaptureFolder(), ec_)) {
        const std::string name = entry.path().filename().string();
        converted = converted || name.find("pcm-176400") != std::string::npos;
        dsd = dsd || name.find("dsd-") != std::string::npos;
    }
    EXPECT_TRUE(converted);
    EXPECT_FALSE(dsd);
}

TEST_F(VelmarPlay, MissingFileIsReportedAndFails)
{
    WriteWav(dir_ / "ok.wav", 4410);
    const fs::path missing = dir_ / "missing.wav";
    const PlayRun run = Play("--device 'File capture (unpaced)' --quiet " +
                             Quoted(dir_ / "ok.wav") + " " + Quoted(missing));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Can't open file (\"" + missing.string() + "\")"), std::string::npos)
        << run.err;
}

TEST_F(VelmarPlay, SavedPlaylistLoadsBack)
{
    const fs::path list = MixedPlaylist();
    const fs::path saved = dir_ / "saved.ppl";
    ASSERT_EQ(Play("--list --save " + Quoted(saved) + " " + Quoted(list)).status, 0);
    const PlayRun again = Play("--list " + Quoted(saved));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, Play("--list " + Quoted(list)).out);
    EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 3);
}

TEST_F(VelmarPlay, FolderAddsItsFilesInNaturalOrderAndBadOptionsFail)
{
    fs::create_directories(dir_ / "album" / "cd 2");
    WriteWav(dir_ / "album" / "Track 10.wav", 100);
    WriteWav(dir_ / "album" / "track 9.wav", 100);
    WriteWav(dir_ / "album" / "cd 2" / "a.wav", 100);
    std::ofstream(dir_ / "album" / "notes.txt") << "x";
    const PlayRun run = Play("--list " + Quoted(dir_ / "album"));
    EXPECT_EQ(run.status, 0) << run.err;
    const auto first = run.out.find("a.wav");
    const auto nine = run.out.find("track 9.wav");
    const auto ten = run.out.find("Track 10.wav");
    EXPECT_LT(first, nine);
    EXPECT_LT(nine, ten);
    EXPECT_EQ(run.out.find("notes"), std::string::npos);

    EXPECT_EQ(Play("--repeat sometimes x.wav").status, 2);
    EXPECT_EQ(Play("--bogus").status, 2);
    EXPECT_EQ(Play("--help").status, 0);
}

}  // namespace
}  // namespace velmar

#endif
