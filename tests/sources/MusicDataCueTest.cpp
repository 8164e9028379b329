/*
 * Writes cue sheets and audio files into a temporary folder, opens the sheet and checks the tracks
 * it lists. OpenSheet puts a new source into cue_, and Count and Track then read from it, so a
 * sheet must be opened first. Positions are frames of 1/75 second and a track's last frame is
 * inclusive. The sheet only describes tracks: their records carry the path and kind of the audio
 * file, and playing goes through a source made from these.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "sources/CMusicDataCue.h"
#include "sources/CMusicDataWave.h"
#include "sources/CueSheetText.h"
#include "sources/CueTestFiles.h"
#include "sources/MusicDataFactory.h"
#include "support/TestEnvironment.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// Takes the path's bytes as UTF-8, which is also how the tests here write their file names.
std::u16string PathU16(const fs::path& p)
{
    return Utf8ToUtf16(p.string());
}

std::u16string U16(std::string_view utf8)
{
    return Utf8ToUtf16(utf8);
}

class CueSheetTest : public ::testing::Test {
protected:
    // Writes the sheet and opens it with a fresh source.
    SourceResult OpenSheet(std::string_view bytes, const std::string& name = "sheet.cue")
    {
        // The sheet has to be on disk before Open can read it. Each call makes a new source, so no
        // state passes from one sheet to the next. A folder within the name must already exist.
        test::WriteBytes(dir_ / name, bytes);
        cue_ = std::make_unique<CMusicDataCue>();
        OpenParams params;
        params.path = PathU16(dir_ / name);
        return cue_->Open(params);
    }

    std::int32_t Count()
    {
        std::int32_t count = -1;
        EXPECT_EQ(SourceResult::Ok, cue_->GetTrackCount(&count));
        return count;
    }

    // Takes the number as the sheet counts, from 1, while the source counts from 0. If the call
    // fails, the test goes on with whatever the record holds.
    TrackInfo Track(std::int32_t number)
    {
        TrackInfo info;
        EXPECT_EQ(SourceResult::Ok, cue_->GetTrackInfo(number - 1, &info)) << "track " << number;
        return info;
    }

    // Declared ahead of cue_, so the source is destroyed first and the folder object after it.
    test::TempDir dir_;
    std::unique_ptr<CMusicDataCue> cue_;
};

// The length is end - start + 1. Three zeros stand for a number that the sheet skipped.
struct Range {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t length;
};

struct SheetCase {
    const char* name;
    std::vector<std::pair<std::string, std::uint32_t>> wavSeconds;  // files to write
    std::string sheet;
    SourceResult result;
    // The highest track number kept, not the number of TRACK lines: tracks 1, 2 and 4 give 4, and
    // TRACK 101 gives 100.
    std::int32_t count;
    std::vector<Range> ranges;  // of tracks 1 .. n (checked when result is 0)
};

// A time mm:ss:ff becomes (mm * 60 + ss) * 75 + ff, so 06:30:00 is 390 * 75 = 29250. A track ends
// one frame before INDEX 01 of the next track in the same file, and the last one ends with the
// file, at 600 * 75 - 1 = 44999. INDEX 00 moves nothing: with a pre-gap from 02:58:00, track 1
// still ends at 13499.
TEST_F(CueSheetTest, EdgeCasesOfTheSheet)
{
    // The end comes from the very next number only. With track 3 missing, track 2 runs on to 4499,
    // the end of the file, although track 4 starts at 3000. Likewise track 1 plays to 749 when the
    // only other track is 101. Times are held to the file: 00:06:01 is frame 451, but 6 seconds
    // have just 450, so the sheet is refused. Minutes may have more than two digits: 120:30:00 is
    // 7230 * 75 = 542250. A value too large to count in frames is refused and does not wrap round.
    const std::vector<SheetCase> cases = {
        {"three tracks in one 600 s file",
         {{"album.wav", 600}},
         "FILE \"album.wav\" WAVE\n"
         "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 01 03:00:00\n"
         "  TRACK 03 AUDIO\n    INDEX 01 06:30:00\n",
         SourceResult::Ok,
         3,
         {{0, 13499, 13500}, {13500, 29249, 15750}, {29250, 44999, 15750}}},
        {"a pre-gap is heard at the end of the track before it",
         {{"album.wav", 600}},
         "FILE \"album.wav\" WAVE\n"
         "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 00 02:58:00\nINDEX 01 03:00:00\n"
         "TRACK 03 AUDIO\nINDEX 01 06:30:00\n",
         SourceResult::Ok,
         3,
         {{0, 13499, 13500}, {13500, 29249, 15750}, {29250, 44999, 15750}}},
        {"one file per track",
         {{"a.wav", 10}, {"b.wav", 20}, {"c.wav", 30}},
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE b.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
         "FILE c.wav WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
         SourceResult::Ok,
         3,
         {{0, 749, 750}, {0, 1499, 1500}, {0, 2249, 2250}}},
        {"tracks 1, 2 and 4",
         {{"album.wav", 60}},
         "FILE album.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 00:20:00\nTRACK 04 AUDIO\nINDEX 01 00:40:00\n",
         SourceResult::Ok,
         4,
         {{0, 1499, 1500}, {1500, 4499, 3000}, {0, 0, 0}, {3000, 4499, 1500}}},
        {"lower-case keywords",
         {{"a.wav", 10}},
         "file a.wav wave\ntrack 1 audio\nindex 01 00:01:00\n",
         SourceResult::Ok,
         1,
         {{75, 749, 675}}},
        // No plug-in reads FLAC here: refused as before.
        {"flac file without its plug-in",
         {},
         "FILE \"a.flac\" WAVE\nTRACK 01 AUDIO\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"MP3 type token on a WAV file",
         {{"a.wav", 1}},
         "FILE \"a.wav\" MP3\nTRACK 01 AUDIO\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"FLAC type token on a WAV file",
         {{"a.wav", 1}},
         "FILE a.wav FLAC\nTRACK 01 AUDIO\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"BINARY data file",
         {{"a.wav", 1}},
         "FILE a.wav BINARY\nTRACK 01 AUDIO\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"MOTOROLA data file",
         {{"a.wav", 1}},
         "FILE a.wav MOTOROLA\nTRACK 01 AUDIO\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"missing file",
         {},
         "FILE \"gone.wav\" WAVE\nTRACK 01 AUDIO\n",
         SourceResult::CannotOpen,
         0,
         {}},
        {"a FILE naming the sheet itself",
         {},
         "FILE \"sheet.cue\" WAVE\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"FILE with four tokens",
         {{"a.wav", 1}},
         "FILE a.wav WAVE extra\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"TRACK without AUDIO",
         {{"a.wav", 1}},
         "FILE a.wav WAVE\nTRACK 01\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"TRACK of another type",
         {{"a.wav", 1}},
         "FILE a.wav WAVE\nTRACK 01 MODE1/2352\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"INDEX with two tokens",
         {{"a.wav", 1}},
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"PERFORMER without a value", {}, "PERFORMER\n", SourceResult::BadFormat, 0, {}},
        {"TITLE without a value", {}, "TITLE\n", SourceResult::BadFormat, 0, {}},
        {"INDEX with letters",
         {{"a.wav", 10}},
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 ab:cd:ef\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"INDEX with three-digit minutes",
         {{"a.wav", 7500}},
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 120:30:00\n",
         SourceResult::Ok,
         2,
         {{0, 542249, 542250}, {542250, 562499, 20250}}},
        {"INDEX that overflows",
         {{"a.wav", 6}},
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 4294967295:00:00\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"INDEX past the end of its file",
         {{"a.wav", 6}},
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 00:06:01\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"TRACK before any FILE",
         {},
         "TRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"no FILE line",
         {},
         "TITLE x\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         SourceResult::BadFormat,
         0,
         {}},
        {"TRACK 0 only",
         {{"a.wav", 10}},
         "FILE a.wav WAVE\nTRACK 0 AUDIO\nINDEX 01 00:01:00\n",
         SourceResult::Ok,
         0,
         {}},
        {"TRACK 101 last",
         {{"a.wav", 10}},
         "FILE a.wav WAVE\nTRACK 1 AUDIO\nINDEX 01 00:00:00\nTRACK 101 AUDIO\nINDEX 01 00:05:00\n",
         SourceResult::Ok,
         100,
         {{0, 749, 750}, {0, 0, 0}}},
        {"empty sheet", {}, "", SourceResult::Ok, 0, {}},
        {"comments only",
         {},
         "REM GENRE Rock\nREM DATE 1999\nCATALOG 0000\n",
         SourceResult::Ok,
         0,
         {}},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The audio files must be there before the sheet is opened, because the last track's end
        // comes from the length of its file.
        for (const auto& [file, seconds] : c.wavSeconds)
            test::WriteWavSeconds(dir_ / file, seconds);
        ASSERT_EQ(c.result, OpenSheet(c.sheet));
        // A refused sheet lists nothing, even when good TRACK lines came before the bad one, as in
        // the case of the INDEX past the end.
        EXPECT_EQ(c.count, Count());
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            const TrackInfo t = Track(static_cast<std::int32_t>(i + 1));
            EXPECT_EQ(c.ranges[i].start, t.startFrame) << "track " << i + 1;
            EXPECT_EQ(c.ranges[i].end, t.endFrame) << "track " << i + 1;
            EXPECT_EQ(c.ranges[i].length, t.length) << "track " << i + 1;
        }
        // Removed again so that each case finds only the files it names.
        for (const auto& [file, seconds] : c.wavSeconds)
            fs::remove(dir_ / file);
    }
}

TEST_F(CueSheetTest, TrackRecordsDescribeTheirFiles)
{
    test::WriteWavSeconds(dir_ / "album.wav", 600);
    // PERFORMER and TITLE above the first TRACK belong to the album. The performer passes down to
    // tracks without one of their own, but the title does not: a track without a TITLE is named by
    // its number.
    ASSERT_EQ(SourceResult::Ok, OpenSheet("REM made by hand\n"
                                          "PERFORMER \"The Band\"\n"
                                          "TITLE \"The Album\"\n"
                                          "FILE \"album.wav\" WAVE\n"
                                          "  TRACK 01 AUDIO\n"
                                          "    TITLE \"Opening\"\n"
                                          "    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n"
                                          "    PERFORMER Guest Singer\n"
                                          "    INDEX 01 03:00:00\n"));
    ASSERT_EQ(2, Count());
    const TrackInfo one = Track(1);
    EXPECT_EQ(PathU16(dir_ / "album.wav"), one.path);
    EXPECT_EQ(u"album.wav", one.fileName);
    // The record names the kind of the audio file and not of the sheet, so that a caller can make
    // the right source for playing.
    EXPECT_EQ(kSourceWave, one.sourceKind);
    EXPECT_EQ(u"WAVE", one.typeName);
    // This is the size of the whole file. Track 1 itself covers only 13500 frames, or 180 of the
    // 600 seconds.
    EXPECT_EQ(600u * 176400u, one.dataSize);
    EXPECT_EQ(44100u, one.format.nSamplesPerSec);
    EXPECT_EQ(4u, one.format.nBlockAlign);
    EXPECT_EQ(u"Opening", one.title);
    EXPECT_EQ(u"The Band", one.artist);
    const TrackInfo two = Track(2);
    EXPECT_EQ(u"Track 02", two.title);  // no TITLE line of its own
    EXPECT_EQ(u"Guest", two.artist);    // an unquoted value keeps its first word
    EXPECT_EQ(13500u, two.startFrame);
    EXPECT_EQ(44999u, two.endFrame);

    // Out of range: an error, and the record is left alone.
    TrackInfo untouched;
    untouched.title = u"keep";
    EXPECT_EQ(SourceResult::BadArgument, cue_->GetTrackInfo(2, &untouched));
    EXPECT_EQ(SourceResult::BadArgument, cue_->GetTrackInfo(-1, &untouched));
    EXPECT_EQ(u"keep", untouched.title);
}

TEST_F(CueSheetTest, TheFourEncodingsGiveTheSameTitles)
{
    const std::string name = "\xE5\xA4\x9C\xE6\x98\x8E\xE3\x81\x91";  // a Japanese word
    test::WriteWavSeconds(dir_ / (name + ".wav"), 30);
    // Built once in UTF-8 and converted below. The audio file keeps its one name on disk, so each
    // form of the sheet must decode to exactly that name.
    const std::string sheet =
        "PERFORMER \"\xE6\xAD\x8C\xE6\x89\x8B\"\n"
        "FILE \"" +
        name +
        ".wav\" WAVE\n"
        "TRACK 01 AUDIO\nTITLE \"" +
        name +
        " 1\"\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nTITLE \"" +
        name + " 2\"\nINDEX 01 00:10:00\n";
    // The conversions to UTF-16 with a named byte order write no mark, so it is put in front by
    // hand. The last two forms have no mark at all and must be told apart by their bytes.
    const std::vector<std::pair<const char*, std::string>> encodings = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + sheet},
        {"UTF-16 little-endian", "\xFF\xFE" + test::Encode(sheet, "UTF-16LE")},
        {"UTF-16 big-endian", "\xFE\xFF" + test::Encode(sheet, "UTF-16BE")},
        {"Shift-JIS without mark", test::Encode(sheet, "CP932")},
        {"UTF-8 without mark", sheet},
    };
    for (const auto& [label, bytes] : encodings) {
        SCOPED_TRACE(label);
        ASSERT_EQ(SourceResult::Ok, OpenSheet(bytes));
        ASSERT_EQ(2, Count());
        EXPECT_EQ(U16(name + " 1"), Track(1).title);
        EXPECT_EQ(U16(name + " 2"), Track(2).title);
        EXPECT_EQ(U16("\xE6\xAD\x8C\xE6\x89\x8B"), Track(1).artist);
        EXPECT_EQ(U16(name + ".wav"), Track(2).fileName);
        // 10 seconds at 75 frames each.
        EXPECT_EQ(750u, Track(2).startFrame);
    }
}

TEST_F(CueSheetTest, Utf8WithoutMarkFindsNonAsciiFileNames)
{
    // Read as CP932 these bytes would name another file.
    const std::string name = "Caf\xC3\xA9 \xE2\x80\x93 live.wav";
    test::WriteWavSeconds(dir_ / name, 5);
    // Ok already shows that the name was decoded correctly, because a FILE that is not there gives
    // CannotOpen.
    ASSERT_EQ(SourceResult::Ok,
              OpenSheet("FILE \"" + name + "\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"));
    ASSERT_EQ(1, Count());
    EXPECT_EQ(PathU16(dir_ / name), Track(1).path);
    EXPECT_EQ(375u, Track(1).length);
}

TEST_F(CueSheetTest, RelativeFoldersLieBelowTheSheet)
{
    fs::create_directories(dir_ / "sheets" / "disc 1");
    test::WriteWavSeconds(dir_ / "sheets" / "disc 1" / "a.wav", 4);
    fs::create_directories(dir_ / "other");
    test::WriteWavSeconds(dir_ / "other" / "b.wav", 2);
    // An absolute FILE path must be used as it stands, not joined to the sheet's folder.
    const fs::path absolute = dir_ / "other" / "b.wav";
    // The working folder is not the sheet's folder.
    ASSERT_NE(fs::current_path(), dir_.path() / "sheets");
    ASSERT_EQ(SourceResult::Ok,
              OpenSheet("FILE \"disc 1/a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                        "FILE \"../other/b.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
                        "FILE \"" +
                            absolute.string() + "\" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
                        "sheets/sheet.cue"));
    ASSERT_EQ(3, Count());
    EXPECT_EQ(PathU16(dir_ / "sheets/disc 1/a.wav"), Track(1).path);
    EXPECT_EQ(u"a.wav", Track(1).fileName);
    EXPECT_EQ(300u, Track(1).length);
    // The folders are joined without being tidied up, so the .. stays in the path. Comparing such
    // paths as text will not show that tracks 2 and 3 use the same file.
    EXPECT_EQ(PathU16(dir_ / "sheets/../other/b.wav"), Track(2).path);
    EXPECT_EQ(150u, Track(2).length);
    EXPECT_EQ(PathU16(absolute), Track(3).path);
    EXPECT_EQ(150u, Track(3).length);
}

TEST_F(CueSheetTest, TabIndentedLinesCount)
{
    test::WriteWavSeconds(dir_ / "a.wav", 60);
    // Tabs stand both before the keywords and between the values, where a split at spaces alone
    // would see one long token. 00:30:00 is frame 2250, so track 1 ends at 2249.
    ASSERT_EQ(SourceResult::Ok,
              OpenSheet("FILE\t\"a.wav\"\tWAVE\n"
                        "\tTRACK 01 AUDIO\n\t\tINDEX 01 00:00:00\n"
                        "\tTRACK 02 AUDIO\n\t\tTITLE\t\"Second\"\n\t\tINDEX\t01\t00:30:00\n"));
    ASSERT_EQ(2, Count());
    EXPECT_EQ(2249u, Track(1).endFrame);
    EXPECT_EQ(2250u, Track(2).startFrame);
    EXPECT_EQ(u"Second", Track(2).title);
}

TEST_F(CueSheetTest, HostileSheetsEndWithTheirCodes)
{
    test::WriteWavSeconds(dir_ / "a.wav", 10);
    {
        SCOPED_TRACE("10,000 tracks");
        std::string sheet = "FILE a.wav WAVE\n";
        // The starts go round through frames 0 to 9, so track 10 starts before track 9. Neither
        // that nor the numbers above 100 make Open fail: the extra tracks are left out.
        for (int n = 1; n <= 10000; ++n)
            sheet += "TRACK " + std::to_string(n) + " AUDIO\nINDEX 01 00:00:0" +
                     std::to_string(n % 10) + "\n";
        ASSERT_EQ(SourceResult::Ok, OpenSheet(sheet));
        EXPECT_EQ(100, Count());
        EXPECT_EQ(u"Track 100", Track(100).title);
    }
    {
        SCOPED_TRACE("a line of 1 MB");
        // The comment is far longer than the line buffer. Its rest has to be skipped up to the
        // newline, or the FILE line after it would not be found.
        const std::string sheet = "REM " + std::string(1 << 20, 'x') +
                                  "\nFILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
        ASSERT_EQ(SourceResult::Ok, OpenSheet(sheet));
        EXPECT_EQ(1, Count());
    }
    {
        SCOPED_TRACE("a quoted title of 1 MB is cut by the line buffer");
        const std::string sheet = "FILE a.wav WAVE\nTRACK 01 AUDIO\nTITLE \"" +
                                  std::string(1 << 20, 'y') + "\"\nINDEX 01 00:00:00\n";
        ASSERT_EQ(SourceResult::Ok, OpenSheet(sheet));
        // The 7 units are TITLE, the space and the opening quote. The closing quote is lost in the
        // cut, so the title fills what is left of the buffer.
        EXPECT_EQ(kCueLineUnits - 7, Track(1).title.size());
    }
    {
        SCOPED_TRACE("NUL bytes end their line");
        // The length is given because the text holds NUL bytes: without it the string would end at
        // the first one, in the middle of the title. The pieces add up to 16 + 15 + 14 + 4 + 18 =
        // 67 bytes.
        const std::string sheet(
            "FILE a.wav WAVE\nTRACK 01 AUDIO\nTITLE \"ab\0cd\"\n\0\0\0\n"
            "INDEX 01 00:01:00\n",
            67);
        ASSERT_EQ(SourceResult::Ok, OpenSheet(sheet));
        // Everything behind the NUL is dropped, the closing quote included, and the line of NULs
        // alone counts as empty. The INDEX line after them is still read.
        EXPECT_EQ(u"ab", Track(1).title);
        EXPECT_EQ(75u, Track(1).startFrame);
    }
    {
        SCOPED_TRACE("binary garbage");
        std::string garbage;
        // 7919 is odd, so every run of 256 bytes holds each byte value once, NUL and newline among
        // them. The largest product, about 554 million, fits an int.
        for (int i = 0; i < 70000; ++i)
            garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
        const SourceResult result = OpenSheet(garbage);
        // Either result will do. The point is that Open comes back with one of its own codes.
        EXPECT_TRUE(result == SourceResult::Ok || result == SourceResult::BadFormat) << result;
    }
}

TEST_F(CueSheetTest, SheetsThatCannotBeReadGiveOpenErrors)
{
    // Made by hand because OpenSheet would write the very file that has to be absent.
    cue_ = std::make_unique<CMusicDataCue>();
    OpenParams params;
    params.path = PathU16(dir_ / "absent.cue");
    EXPECT_EQ(SourceResult::CannotOpen, cue_->Open(params));
    // A folder exists but is no sheet, and gives the same code as a missing file. The same source
    // is used again, so a failed Open must leave it able to try another path.
    params.path = PathU16(dir_.path());
    EXPECT_EQ(SourceResult::CannotOpen, cue_->Open(params));
    std::int32_t count = -1;
    EXPECT_EQ(SourceResult::Ok, cue_->GetTrackCount(&count));
    EXPECT_EQ(0, count);
}

TEST_F(CueSheetTest, FailedSheetListsNothing)
{
    test::WriteWavSeconds(dir_ / "a.wav", 10);
    ASSERT_EQ(SourceResult::Ok, OpenSheet("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"));
    ASSERT_EQ(1, Count());
    // Reopening with a damaged sheet forgets the earlier tracks.
    ASSERT_EQ(SourceResult::BadFormat,
              OpenSheet("FILE a.wav WAVE\nTRACK 01 AUDIO\nFILE b.flac WAVE\n"));
    // Track 1 had been read before the FILE line for b.flac was refused, and it goes with the
    // rest. That file does not exist either, but the code is BadFormat and not CannotOpen.
    EXPECT_EQ(0, Count());
    TrackInfo info;
    EXPECT_EQ(SourceResult::BadArgument, cue_->GetTrackInfo(0, &info));
}

TEST_F(CueSheetTest, TracksPlayThroughTheirOwnSource)
{
    // Distinct bytes per frame, so the range read shows where it began.
    const fs::path wav = dir_ / "a.wav";
    {
        std::string data;
        for (std::uint32_t frame = 0; frame < 300; ++frame)
            data.append(2352, static_cast<char>(frame & 0xFF));
        // Writes a file with a header for this data size. The real bytes then go over the data
        // part, which starts at byte 44 behind a plain WAV header.
        test::WriteWav(wav, static_cast<std::uint32_t>(data.size()));
        // Opened for reading as well as writing, because a stream opened for output alone would
        // empty the file and lose the header. The block closes the stream, so the data is on disk
        // before the sheet is opened.
        std::fstream out(wav, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(44);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    ASSERT_EQ(SourceResult::Ok, OpenSheet("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                          "TRACK 02 AUDIO\nINDEX 01 00:02:00\n"));
    // 00:02:00 is frame 150, and 300 frames of data put the last one at 299.
    const TrackInfo two = Track(2);
    ASSERT_EQ(150u, two.startFrame);
    ASSERT_EQ(299u, two.endFrame);

    std::unique_ptr<CMusicData> source;
    // The way a caller plays a listed track: the kind and path in the record make the source, and
    // the frames in the record set its range.
    ASSERT_EQ(SourceResult::Ok, CreateSourceForKind(two.sourceKind, nullptr, two.path, &source));
    OpenParams params;
    params.path = two.path;
    ASSERT_EQ(SourceResult::Ok, source->Open(params));
    ASSERT_EQ(SourceResult::Ok, source->SetPlayRange(two.startFrame, two.endFrame, 10));
    void* buffer = nullptr;
    std::uint32_t bytes = 0;
    ASSERT_EQ(SourceResult::Ok, source->ReadBlock(&buffer, &bytes));
    ASSERT_NE(nullptr, buffer);
    // Offset 10 from frame 150 is frame 160. Only one frame of the 300 holds that value, since the
    // bytes start again from 0 at frame 256 and reach just 43.
    EXPECT_EQ(160u, static_cast<const std::uint8_t*>(buffer)[0]);
    source->FreeBuffer(buffer);

    // The sheet itself hands out no audio.
    EXPECT_EQ(SourceResult::Ok, cue_->SetPlayRange(0, 10, 0));
    // Ok comes with a null buffer here, so a caller must look at the buffer and not only at the
    // result. The pointer still held the freed block before the call, so null shows that it was
    // written.
    EXPECT_EQ(SourceResult::Ok, cue_->ReadBlock(&buffer, &bytes));
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(0u, bytes);
}

TEST_F(CueSheetTest, TracksOfMp3FilesCarryTheMp3Kind)
{
    const fs::path fixtures = VELMAR_MP3_FIXTURES;
    // Copied next to the sheet because relative FILE names are looked up from its folder.
    fs::copy_file(fixtures / "album.mp3", dir_ / "album.mp3");
    fs::copy_file(fixtures / "long.mp3", dir_ / "long.mp3");
    // The lengths as the MP3 source itself gives them.
    const auto lengthOf = [](const fs::path& file) {
        std::unique_ptr<CMusicData> mp3;
        EXPECT_EQ(SourceResult::Ok, CreateSourceForKind(kSourceMp3, nullptr, PathU16(file), &mp3));
        OpenParams params;
        params.path = PathU16(file);
        EXPECT_EQ(SourceResult::Ok, mp3->Open(params));
        TrackInfo info;
        EXPECT_EQ(SourceResult::Ok, mp3->GetTrackInfo(0, &info));
        return info.length;
    };
    const std::uint32_t album = lengthOf(dir_ / "album.mp3");
    const std::uint32_t longer = lengthOf(dir_ / "long.mp3");
    // Track 2 starts at 3 seconds, frame 225. In a shorter file the sheet would be refused, and
    // the unsigned album - 225 below would wrap round.
    ASSERT_GT(album, 225u);

    // An MP3 file may be typed WAVE, as most writers do, or MP3.
    ASSERT_EQ(SourceResult::Ok, OpenSheet("FILE \"album.mp3\" WAVE\n"
                                          "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                          "TRACK 02 AUDIO\nINDEX 01 00:03:00\n"
                                          "FILE \"long.mp3\" MP3\n"
                                          "TRACK 03 AUDIO\nINDEX 01 00:00:00\n"));
    ASSERT_EQ(3, Count());
    const TrackInfo one = Track(1);
    // The file decides the kind and not the type token, since the FILE line of this track says
    // WAVE.
    EXPECT_EQ(kSourceMp3, one.sourceKind);
    EXPECT_EQ(u"MP3", one.typeName);
    EXPECT_EQ(PathU16(dir_ / "album.mp3"), one.path);
    EXPECT_EQ(224u, one.endFrame);
    EXPECT_EQ(225u, Track(2).startFrame);
    // Track 2 is the last in its file and takes all that is left of it. The next FILE line starts
    // counting from 0 again, so track 3 covers its whole file.
    EXPECT_EQ(album - 1, Track(2).endFrame);
    EXPECT_EQ(album - 225, Track(2).length);
    EXPECT_EQ(longer - 1, Track(3).endFrame);
    EXPECT_EQ(longer, Track(3).length);
    EXPECT_EQ(44100u, Track(3).format.nSamplesPerSec);
}

TEST(CueSheetFactory, ExtensionInAnyCaseGivesTheCueSource)
{
    for (const char16_t* path : {u"/music/x.cue", u"/music/x.CUE", u"/music/x.Cue"}) {
        // Nothing has to exist at these paths, as the extension alone picks the source. Its type
        // is then known without a call to Open.
        const std::unique_ptr<CMusicData> source = CreateSourceForFile(path);
        ASSERT_NE(nullptr, source);
        const SourceTypeInfo* type = source->GetTypeInfo();
        ASSERT_NE(nullptr, type);
        EXPECT_EQ(std::u16string_view(u"Cue Sheet"), type->name);
        EXPECT_EQ(std::u16string_view(u"cue"), type->extensions);
    }
}

}  // namespace
}  // namespace velmar
