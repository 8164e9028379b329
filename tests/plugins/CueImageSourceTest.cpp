/*
 * Checks that a cue sheet can name images which the decoder plug-ins read, alongside plain WAV
 * files. The fixture loads the plug-ins and makes a six-second image in several formats; a test
 * then writes a sheet beside them, opens it through the source factory and inspects the track
 * list. Positions are in cue frames, 75 to the second, so an image covers frames 0 to 449. Tracks
 * may be called only after Open, which creates the source.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/CModule.h"
#include "platform/TextConvert.h"
#include "plugins/DsdFixtures.h"
#include "plugins/M4aFixtures.h"
#include "sources/CMusicData.h"
#include "sources/CPluginCtrl.h"
#include "sources/MusicDataFactory.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// Holds one temporary folder with the images, and one source at a time, which Open replaces.
class CueImageSource : public ::testing::Test {
protected:
    // The ASSERTs end the set-up at the first failed step, and the test body is then skipped, so a
    // missing tool shows up here and not as a wrong track list.
    void SetUp() override
    {
        plugins_ = std::make_shared<CPluginCtrl>();
        ASSERT_EQ(plugins_->LoadPluginsFrom(ModuleFolder() / "Plugin"), 0);
        // One bit per sample at 2822400 Hz for six seconds is 2116800 bytes per channel, the same
        // duration as the WAV below.
        const DsdStream stream = MakeStream(2, 6 * 2822400 / 8, 2822400, 5);
        WriteBytes(dir_ / "album.dsf", BuildDsf(stream));
        WriteBytes(dir_ / "album.dff", BuildDff(stream));
        ASSERT_TRUE(MakeToneWav(dir_ / "pcm.wav", 44100, 16, 2, 6.0));
        ASSERT_TRUE(EncodeM4a(dir_ / "pcm.wav", dir_ / "album.m4a", "-c:a alac", 44100));
        ASSERT_TRUE(RunTool("flac -s -f -o " + Quoted(dir_ / "album.flac") + " " +
                            Quoted(dir_ / "pcm.wav")));
        ASSERT_TRUE(RunTool("sox " + Quoted(dir_ / "pcm.wav") + " " + Quoted(dir_ / "album.aiff")));
        std::ofstream(dir_ / "notes.xyz") << "not audio";
    }

    // Rewrites the same sheet.cue on each call. The temporary stream is destroyed at the end of
    // its statement, so the text is on disk before the source reads it. File names in the sheet
    // are relative to this folder.
    SourceResult Open(const std::string& sheet)
    {
        const fs::path path = dir_ / "sheet.cue";
        std::ofstream(path, std::ios::trunc) << sheet;
        source_ = CreateSourceForFile(Utf8ToUtf16(path.string()), plugins_);
        OpenParams params;
        params.path = Utf8ToUtf16(path.string());
        return source_->Open(params);
    }
    std::vector<TrackInfo> Tracks()
    {
        std::int32_t count = 0;
        EXPECT_EQ(source_->GetTrackCount(&count), SourceResult::Ok);
        std::vector<TrackInfo> out(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
            EXPECT_EQ(source_->GetTrackInfo(i, &out[static_cast<std::size_t>(i)]),
                      SourceResult::Ok);
        return out;
    }

    // Declared before source_, so it is destroyed after it and the plug-ins outlast the source
    // that uses them.
    std::shared_ptr<CPluginCtrl> plugins_;
    std::unique_ptr<CMusicData> source_;
    TempDir dir_;
};

TEST_F(CueImageSource, ImagesOfEveryPluginFormatListTheirTracks)
{
    struct Case {
        const char* image;
        const char* type;
        const char16_t* typeName;
    };
    // WAVE is accepted for each of the plug-in formats here, while typeName must still give the
    // image's real format. The FLAC image is opened under both tokens.
    for (const Case& c :
         {Case{"album.dsf", "WAVE", u"DSF"}, Case{"album.dff", "WAVE", u"DFF"},
          Case{"album.m4a", "WAVE", u"M4A"}, Case{"album.flac", "WAVE", u"FLAC"},
          Case{"album.flac", "FLAC", u"FLAC"}, Case{"album.aiff", "AIFF", u"AIFF"}}) {
        SCOPED_TRACE(c.image);
        ASSERT_EQ(Open(std::string("PERFORMER Band\nFILE \"") + c.image + "\" " + c.type +
                       "\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                       " TRACK 02 AUDIO\n  INDEX 00 00:02:00\n  INDEX 01 00:02:37\n"
                       " TRACK 03 AUDIO\n  INDEX 01 00:04:12\n"),
                  SourceResult::Ok);
        const std::vector<TrackInfo> t = Tracks();
        ASSERT_EQ(t.size(), 3u);
        // 00:02:37 is 2 * 75 + 37 = 187 and 00:04:12 is 312. End frames are inclusive, so a track
        // ends one before the next INDEX 01, and the last at 6 * 75 - 1 = 449.
        const std::uint32_t starts[] = {0, 187, 312};
        const std::uint32_t ends[] = {186, 311, 449};  // track 2's pre-gap ends track 1
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(t[i].sourceKind, kSourcePlugin);
            EXPECT_EQ(t[i].typeName, c.typeName);
            EXPECT_EQ(t[i].path, Utf8ToUtf16((dir_ / c.image).string()));
            EXPECT_EQ(t[i].startFrame, starts[i]) << i;
            EXPECT_EQ(t[i].endFrame, ends[i]) << i;
            // PERFORMER stands above the first track, so the tracks inherit it.
            EXPECT_EQ(t[i].artist, u"Band");
        }
    }
}

TEST_F(CueImageSource, ASheetMixesAnImageAndWavFiles)
{
    ASSERT_EQ(Open("FILE \"album.flac\" FLAC\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                   " TRACK 02 AUDIO\n  INDEX 01 00:03:00\n"
                   "FILE \"pcm.wav\" WAVE\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n"),
              SourceResult::Ok);
    const std::vector<TrackInfo> t = Tracks();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].sourceKind, kSourcePlugin);
    EXPECT_EQ(t[1].sourceKind, kSourcePlugin);
    // A track that is the last of its FILE runs to the end of that file, not to the start of the
    // next track, whose time counts from 0 again.
    EXPECT_EQ(t[1].endFrame, 449u);
    EXPECT_EQ(t[2].sourceKind, kSourceWave);
    EXPECT_EQ(t[2].endFrame, 449u);
}

TEST_F(CueImageSource, TypeTokensFitTheirFormats)
{
    struct Case {
        const char* file;
        const char* type;
        SourceResult result;
    };
    // WAVE works in either case for an image a plug-in can read, but a token naming another format
    // is refused, as are the raw types BINARY and MOTOROLA.
    const Case cases[] = {
        {"album.dsf", "WAVE", SourceResult::Ok},
        {"album.dsf", "wave", SourceResult::Ok},
        {"album.dsf", "BINARY", SourceResult::BadFormat},
        {"album.dsf", "MOTOROLA", SourceResult::BadFormat},
        {"album.m4a", "FLAC", SourceResult::BadFormat},
        {"album.m4a", "AIFF", SourceResult::BadFormat},
        {"album.m4a", "MP3", SourceResult::BadFormat},
        {"pcm.wav", "MP3", SourceResult::BadFormat},
        {"notes.xyz", "WAVE", SourceResult::BadFormat},  // no plug-in claims it
        {"sheet.cue", "WAVE", SourceResult::BadFormat},  // a sheet is not audio
    };
    // Open writes its text to sheet.cue, so the last case is a sheet that names itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.type);
        EXPECT_EQ(Open(std::string("FILE \"") + c.file + "\" " + c.type +
                       "\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
                  c.result);
    }
}

}  // namespace
}  // namespace velmar::test
