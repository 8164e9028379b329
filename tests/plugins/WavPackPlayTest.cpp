#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugins/DsdFixtures.h"
#include "plugins/PcmFixtures.h"
#include "plugins/PlayCapture.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    PcmSpec spec;
    const char* options;
};

// WavPack files play bit-exact through velmar-play on the unpaced capture.
TEST(WavPackPlay, FilesPlayBitExact)
{
    const Case cases[] = {
        {"16-bit stereo", {16, 2, 44100, 44100 + 99, 31}, ""},
        {"hybrid with its correction file", {16, 2, 44100, 20000, 33}, "-b3 -c"},
        {"24-bit at 96 kHz", {24, 2, 96000, 30000, 32}, "-h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(CaptureFolder());
        ClearCaptureFolder(CaptureFolder());
        TempDir dir;
        const std::vector<std::uint8_t> pcm = MakePcm(c.spec);
        WriteWav(dir / "in.wav", c.spec, pcm);
        ASSERT_TRUE(RunTool(std::string("wavpack -q -y ") + c.options + " " +
                            Quote(dir / "in.wav") + " -o " + Quote(dir / "song.wv")));
        ASSERT_NO_FATAL_FAILURE(ExpectPlaysAsSource(dir, Quote(dir / "song.wv"), c.spec, pcm));
    }
}

// A cue sheet over a WavPack image plays its tracks from where they start.
TEST(WavPackPlay, CueSheetTracksOverAnImage)
{
    fs::create_directories(CaptureFolder());
    ClearCaptureFolder(CaptureFolder());
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 3 * 44100, 34};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    WriteWav(dir / "in.wav", spec, pcm);
    ASSERT_TRUE(
        RunTool("wavpack -q -y " + Quote(dir / "in.wav") + " -o " + Quote(dir / "Image Name.wv")));
    // Track 2 starts at one second (75 frames of 588 samples).
    WriteTwoTrackSheet(dir, "Image Name.wv", "00:01:00");
    ASSERT_NO_FATAL_FAILURE(ExpectPlaysAsSource(dir, Quote(dir / "image.cue"), spec, pcm));
}

// WavPack DSD plays exactly as the DSF it was made from: the same capture
// natively, as DSD over PCM and converted to PCM.
TEST(WavPackPlay, DsdPlaysAsItsDsf)
{
    TempDir dir;
    const DsdStream stream = MakeStream(2, 2822400 / 8 * 2, 2822400, 9);
    WriteBytes(dir / "song.dsf", BuildDsf(stream));
    ASSERT_TRUE(
        RunTool("wavpack -q -y " + Quote(dir / "song.dsf") + " -o " + Quote(dir / "song.wv")));
    for (const char* mode : {"native", "dop", "pcm"}) {
        SCOPED_TRACE(mode);
        std::vector<std::vector<std::uint8_t>> captures;
        for (const char* file : {"song.dsf", "song.wv"}) {
            fs::create_directories(CaptureFolder());
            ClearCaptureFolder(CaptureFolder());
            const PlayRun run = Play(dir, "File capture (unpaced)",
                                     std::string("--dsd ") + mode + " " + Quote(dir / file));
            ASSERT_EQ(run.status, 0) << run.err;
            const auto capture = OnlyCapture();
            ASSERT_TRUE(capture);
            EXPECT_EQ(capture->dsd, std::string(mode) == "native");
            captures.push_back(capture->data);
        }
        ASSERT_GT(captures[0].size(), 2822400u / 8 * 2);
        EXPECT_TRUE(captures[0] == captures[1]) << "the WavPack capture differs from the DSF's";
    }
}

// A WavPack DSD track is DSD to the player: it never joins onto a PCM track
// whose frames happen to come at its DSD-over-PCM word rate, just as a DSF
// does not.
TEST(WavPackPlay, DsdDoesNotJoinOntoPcmOfItsWordRate)
{
    TempDir dir;
    const DsdStream stream = MakeStream(2, 2822400 / 8, 2822400, 10);
    WriteBytes(dir / "song.dsf", BuildDsf(stream));
    ASSERT_TRUE(
        RunTool("wavpack -q -y " + Quote(dir / "song.dsf") + " -o " + Quote(dir / "song.wv")));
    const PcmSpec spec{24, 2, 176400, 17640, 11};
    WriteWav(dir / "pcm.wav", spec, MakePcm(spec));
    std::vector<std::size_t> runs;
    for (const char* dsd : {"song.dsf", "song.wv"}) {
        SCOPED_TRACE(dsd);
        fs::create_directories(CaptureFolder());
        ClearCaptureFolder(CaptureFolder());
        const PlayRun run = Play(dir, "File capture (unpaced)",
                                 "--dsd dop " + Quote(dir / dsd) + " " + Quote(dir / "pcm.wav"));
        ASSERT_EQ(run.status, 0) << run.err;
        runs.push_back(ListCaptureFiles(CaptureFolder()).size());
    }
    EXPECT_EQ(runs[0], 2u) << "a DSF and a WAV are two device runs";
    EXPECT_EQ(runs[1], runs[0]);
}

// Starting maps no plug-in, neither the WavPack decoder module nor
// libwavpack; the first WavPack file brings both in.
TEST(WavPackPlay, TheDecoderModuleIsLoadedOnlyWhenAWavPackFileOpens)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 4410, 35};
    const fs::path wav = dir / "in.wav";
    WriteWav(wav, spec, MakePcm(spec));
    ASSERT_TRUE(RunTool("wavpack -q -y " + Quote(wav) + " -o " + Quote(dir / "a.wv")));
    for (const bool wavpack : {false, true}) {
        SCOPED_TRACE(wavpack ? "a WavPack file" : "a WAV only");
        const PlayRun run =
            Play(dir, "File capture (unpaced)", Quote(wavpack ? dir / "a.wv" : wav), kTraceLoads);
        ASSERT_EQ(run.status, 0) << run.err;
        // The plug-in too is loaded only for a file that needs one.
        EXPECT_EQ(TraceMapped(run.err, "/wavpack-reader.ppi"), wavpack);
        for (const char* library : {"/wavpack-decoder.so", "libwavpack.so"})
            EXPECT_EQ(TraceMapped(run.err, library), wavpack) << library;
    }
}

}  // namespace
}  // namespace velmar::test

#endif
