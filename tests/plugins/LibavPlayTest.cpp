#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugins/PcmFixtures.h"
#include "plugins/PlayCapture.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// `wav` encoded into `out` by ffmpeg with `codec`, or by flac for Ogg FLAC.
bool Encode(const fs::path& wav, const fs::path& out, const std::string& codec)
{
    if (codec == "oggflac")
        return RunTool("flac -s --ogg -o " + Quote(out) + " " + Quote(wav));
    return RunTool("ffmpeg -v error -y -i " + Quote(wav) + " -c:a " + codec + " " + Quote(out));
}

struct Case {
    const char* name;
    PcmSpec spec;
    const char* file;
    const char* codec;
};

// Lossless files of every libav reader play bit-exact through velmar-play
// on the unpaced capture.
TEST(LibavPlay, LosslessFilesPlayBitExact)
{
    const Case cases[] = {
        {"TTA", {24, 2, 48000, 30000, 41}, "a.tta", "tta"},
        {"ALAC in CAF", {16, 2, 44100, 44100 + 13, 42}, "a.caf", "alac"},
        {"FLAC in Matroska", {24, 2, 96000, 40000, 43}, "a.mka", "flac"},
        {"Ogg FLAC", {16, 2, 44100, 20000, 44}, "a.oga", "oggflac"},
        {"Ogg FLAC named .ogg", {24, 2, 48000, 20000, 45}, "a.ogg", "oggflac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(CaptureFolder());
        ClearCaptureFolder(CaptureFolder());
        TempDir dir;
        const std::vector<std::uint8_t> pcm = MakePcm(c.spec);
        WriteWav(dir / "in.wav", c.spec, pcm);
        ASSERT_TRUE(Encode(dir / "in.wav", dir / c.file, c.codec));
        ASSERT_NO_FATAL_FAILURE(ExpectPlaysAsSource(dir, Quote(dir / c.file), c.spec, pcm));
    }
}

// A cue sheet's FILE may name an image of any of these containers.
TEST(LibavPlay, CueSheetTracksOverImages)
{
    for (const char* image : {"Image One.tta", "Image Two.mka", "Image Three.caf"}) {
        SCOPED_TRACE(image);
        fs::create_directories(CaptureFolder());
        ClearCaptureFolder(CaptureFolder());
        TempDir dir;
        const PcmSpec spec{16, 2, 44100, 3 * 44100, 47};
        const std::vector<std::uint8_t> pcm = MakePcm(spec);
        WriteWav(dir / "in.wav", spec, pcm);
        const fs::path file = dir / image;
        const std::string ext = file.extension().string();
        ASSERT_TRUE(Encode(dir / "in.wav", file,
                           ext == ".tta"   ? "tta"
                           : ext == ".caf" ? "alac"
                                           : "flac"));
        WriteTwoTrackSheet(dir, image, "00:01:40");
        ASSERT_NO_FATAL_FAILURE(ExpectPlaysAsSource(dir, Quote(dir / "image.cue"), spec, pcm));
    }
}

// Starting maps no plug-in, neither the decoder module nor libav;
// the first file of a libav reader brings both in.
TEST(LibavPlay, TheDecoderModuleIsLoadedOnlyWhenItsFileOpens)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 4410, 48};
    const fs::path wav = dir / "in.wav";
    WriteWav(wav, spec, MakePcm(spec));
    ASSERT_TRUE(Encode(wav, dir / "a.tta", "tta"));
    ASSERT_TRUE(Encode(wav, dir / "a.mka", "flac"));
    for (const fs::path& file : {wav, dir / "a.tta", dir / "a.mka"}) {
        SCOPED_TRACE(file.filename().string());
        const bool libav = file != wav;
        const std::string reader = "/" + file.extension().string().substr(1) + "-reader.ppi";
        // A run without the folder's index loads the whole table; the next
        // one, with the index the first kept, only the plug-in its file needs.
        TempDir cache;
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE(indexed ? "with the index" : "without an index");
            const PlayRun run = Play(dir, "File capture (unpaced)", Quote(file),
                                     "XDG_CACHE_HOME=" + Quote(cache.path()) + " " + kTraceLoads);
            ASSERT_EQ(run.status, 0) << run.err;
            for (const char* plugin : {"/tta-reader.ppi", "/mka-reader.ppi", "/ape-reader.ppi"})
                EXPECT_EQ(TraceMapped(run.err, plugin), libav && (!indexed || plugin == reader))
                    << plugin;
            for (const char* library : {"/m4a-decoder.so", "libavformat.so", "libavcodec.so"})
                EXPECT_EQ(TraceMapped(run.err, library), libav) << library;
        }
    }
}

}  // namespace
}  // namespace velmar::test

#endif
