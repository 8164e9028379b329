#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/OggFixtures.h"
#include "plugins/PcmFixtures.h"
#include "plugins/PlayCapture.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// An album cut from one signal into three Opus files plays as one
// continuous signal: each track's samples as the reference decoder gives
// them, back to back, and exactly the source's length.
TEST(OggPlay, AnOpusAlbumCutFromOneSignalJoinsWithoutAGap)
{
    fs::create_directories(CaptureFolder());
    ClearCaptureFolder(CaptureFolder());
    TempDir dir;
    const PcmSpec whole{16, 2, 48000, 3 * 48000 + 777, 21};
    const std::vector<std::uint8_t> pcm = MakePcm(whole);
    const std::uint64_t cuts[] = {0, 50000 + 3, 100000 + 11, whole.frames};
    std::vector<std::int16_t> reference;
    std::string files;
    for (int i = 0; i < 3; ++i) {
        PcmSpec part = whole;
        part.frames = cuts[i + 1] - cuts[i];
        const std::vector<std::uint8_t> slice(pcm.begin() + cuts[i] * whole.BlockAlign(),
                                              pcm.begin() + cuts[i + 1] * whole.BlockAlign());
        const std::string name = "track" + std::to_string(i + 1);
        WriteWav(dir / (name + ".wav"), part, slice);
        ASSERT_TRUE(EncodeOgg(dir / (name + ".wav"), dir / (name + ".opus"), true));
        const std::vector<std::int16_t> ref = ReferenceDecode(dir / (name + ".opus"), true);
        ASSERT_EQ(ref.size(), part.frames * 2);
        reference.insert(reference.end(), ref.begin(), ref.end());
        files += " " + Quote(dir / (name + ".opus"));
    }
    const PlayRun run = Play(dir, "File capture (unpaced)", files);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto capture = OnlyCapture();
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->rate, 48000u);
    // The render holds the album alone: no lead-in, nothing after it.
    ASSERT_EQ(capture->Frames(), whole.frames);
    double worst = 0;
    for (std::uint64_t f = 0; f < whole.frames; ++f) {
        for (unsigned c = 0; c < 2; ++c) {
            const double ours = capture->Sample(f, c) / 65536.0;
            worst = std::max(worst, std::abs(ours - reference[2 * f + c]));
        }
    }
    EXPECT_LE(worst, 1.0) << "in 16-bit steps";
}

// Loading the plug-in folder maps no decoding library: each decoder module
// and its library come in with the first file that needs them.
TEST(OggPlay, DecoderModulesAreLoadedOnlyWhenTheirFileOpens)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 48000, 4800, 4};
    const fs::path wav = dir / "in.wav";
    WriteWav(wav, spec, MakePcm(spec));
    ASSERT_TRUE(EncodeOgg(wav, dir / "a.opus", true));
    ASSERT_TRUE(EncodeOgg(wav, dir / "a.ogg", false));
    ASSERT_TRUE(EncodeOgg(wav, dir / "opus-inside.ogg", true));
    struct Case {
        const char* what;
        fs::path file;
        const char* reader;  // the plug-in of the file's extension
        bool opus;
        bool vorbis;
    };
    const Case cases[] = {
        {"a WAV only", wav, nullptr, false, false},
        {"an Opus file", dir / "a.opus", "/opus-reader.ppi", true, false},
        {"a Vorbis file", dir / "a.ogg", "/vorbis-reader.ppi", false, true},
        {"Opus in an .ogg file", dir / "opus-inside.ogg", "/vorbis-reader.ppi", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A run without the folder's index loads the whole table; the next
        // one, with the index the first kept, only the plug-in its file needs.
        TempDir cache;
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE(indexed ? "with the index" : "without an index");
            const PlayRun run = Play(dir, "File capture (unpaced)", Quote(c.file),
                                     "XDG_CACHE_HOME=" + Quote(cache.path()) + " " + kTraceLoads);
            ASSERT_EQ(run.status, 0) << run.err;
            for (const char* plugin : {"/opus-reader.ppi", "/vorbis-reader.ppi"}) {
                const bool needed = c.reader != nullptr && std::string_view(plugin) == c.reader;
                EXPECT_EQ(TraceMapped(run.err, plugin), indexed ? needed : c.reader != nullptr)
                    << plugin;
            }
            for (const char* library : {"/opus-decoder.so", "libopusfile.so"})
                EXPECT_EQ(TraceMapped(run.err, library), c.opus) << library;
            for (const char* library : {"/vorbis-decoder.so", "libvorbisfile.so"})
                EXPECT_EQ(TraceMapped(run.err, library), c.vorbis) << library;
        }
    }
}

// Without its decoder module an Opus file cannot be opened, with the reason,
// and other files play.
TEST(OggPlay, WithoutItsDecoderModuleAnOpusFileCannotOpen)
{
    TempDir dir;
    const fs::path program = dir / "velmar-play";
    fs::copy_file(VELMAR_PLAY_BIN, program);
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directory(dir / "Plugin");
    for (const fs::directory_entry& e :
         fs::directory_iterator(fs::path(VELMAR_PLAY_BIN).parent_path() / "Plugin")) {
        if (e.path().filename() != "opus-decoder.so")
            fs::copy_file(e.path(), dir / "Plugin" / e.path().filename());
    }
    ASSERT_TRUE(fs::exists(dir / "Plugin" / "opus-reader.ppi"));
    fs::create_directories(CaptureFolder());
    ClearCaptureFolder(CaptureFolder());
    const PcmSpec spec{16, 2, 48000, 9600, 6};
    const fs::path wav = dir / "in.wav";
    WriteWav(wav, spec, MakePcm(spec));
    ASSERT_TRUE(EncodeOgg(wav, dir / "song.opus", true));
    const std::string command = Quote(program) + " --quiet --device 'File capture (unpaced)' " +
                                Quote(dir / "song.opus") + " " + Quote(wav) +
                                " </dev/null >/dev/null 2>" + Quote(dir / "err.txt");
    const int raw = std::system(command.c_str());
    const std::vector<std::uint8_t> bytes = ReadBytes(dir / "err.txt");
    const std::string err(bytes.begin(), bytes.end());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1) << "a file failed: " << err;
    EXPECT_NE(err.find("Opus files cannot be opened"), std::string::npos) << err;
    EXPECT_NE(err.find("opus-decoder.so"), std::string::npos) << err;
    const auto capture = OnlyCapture();
    ASSERT_TRUE(capture) << "the WAV plays";
    EXPECT_GE(capture->Frames(), spec.frames);
}

}  // namespace
}  // namespace velmar::test

#endif
