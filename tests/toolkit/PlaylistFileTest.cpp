/*
 * Checks playlists from one text line up to whole files on disk. A line is split into fields,
 * parsed into a track, and formatted back from a track; the file tests then send lists through the
 * writer and the reader, using small WAV files made in a temporary folder, because the reader
 * opens what an entry names. Path resolving, name ordering and the row texts are checked from
 * tables. The AtomicSave fixture first saves a good list, then lets later saves fail in a forked
 * child or succeed in place, and compares the folder with what it held before.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/TextConvert.h"
#include "sources/CMusicData.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"
#include "toolkit/NaturalCompare.h"
#include "toolkit/PlaylistFile.h"
#include "toolkit/PlaylistRows.h"

namespace velmar {
namespace {

using test::TempDir;

// Binary mode keeps "\r\n" as two characters, which the line end check in the round trip depends
// on. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the text
// is on disk before the caller goes on. Zero bytes in the text are written too, since the string
// carries its length.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A minimal 16-bit stereo PCM file: 400 data bytes at 4 bytes a frame make 100 frames. The rate is
// a parameter so that a test can tell from the format which file a track was read from.
void WriteWav(const std::filesystem::path& path, std::uint32_t rate = 44100)
{
    test::Bytes data(400, 1);
    test::WriteBytes(path,
                     test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, rate, 16)),
                                            test::Chunk("data", data)})));
}

// One input line and the fields the scanner must return for it, in order.
struct SplitCase {
    const char* line;
    std::vector<std::u16string> fields;
};

TEST(PlaylistLine, ScannerSplitsAndUnquotes)
{
    // The scanner does not report an error: it returns the fields found up to the point where it
    // stopped, so counting them is left to the record parser. It also ends after eight fields, as
    // the line of ten numbers shows, which is still enough to tell a record with too many fields
    // from one with seven.
    const SplitCase cases[] = {
        {R"("a",2,"t","r",1,2,3)", {u"a", u"2", u"t", u"r", u"1", u"2", u"3"}},
        {R"("say ""hi""",4,"","",0,0,0)", {u"say \"hi\"", u"4", u"", u"", u"0", u"0", u"0"}},
        {R"("",1)", {u"", u"1"}},
        // One quote as the whole text.
        {R"("""",1)", {u"\"", u"1"}},
        {R"("""x""",1)", {u"\"x\"", u"1"}},
        // An empty unquoted field is not a field.
        {R"("p",,"t","r",1,2,3)", {u"p", u"t", u"r", u"1", u"2", u"3"}},
        {R"("a,b",2)", {u"a,b", u"2"}},
        // A stray quote in an unquoted field stops the scan.
        {R"(ab"c,1,2)", {u"ab"}},
        // Text after a closing quote stops the scan.
        {R"("ab"x,1)", {u"ab"}},
        {"1,2,3,4,5,6,7,8,9,10", {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"}},
        {"", {}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitPlaylistLine(Utf8ToUtf16(c.line)), c.fields) << c.line;
}

// Path, title and artist holding a line end, a backslash or bytes that are
// not UTF-8 are escaped in the record and restored by the reader; a record
// without them stays the plain seven fields.
TEST(PlaylistLine, LineEndsAndOtherBytesAreEscapedAndRestored)
{
    // The \xDCE9 unit is a lone low surrogate that stands for the byte 0xE9, which is not UTF-8 by
    // itself. The path with the literal text \x41 looks like an escape already and must come back
    // as those four characters, not as "A". U+1F480 is the pair D83D DC80, so code that looks at
    // single units could take its second half for a byte.
    const std::u16string cases[] = {
        u"/m/two\nlines.wav",
        u"/m/cr\r.wav",
        u"/m/back\\slash\n.wav",
        u"/m/caf\xDCE9.wav",
        u"/m/\\x41\n.wav",
        u"/m/quote\"d\n.wav",
        // Characters past the BMP whose second half lies where the bytes'
        // units do (U+1F480, U+233DF), alone and beside a byte.
        u"/m/\U0001F480.wav",
        u"/m/\U000233DF\n.wav",
        u"/m/\xDCE9\U0001F480\xDCE9.wav",
    };
    for (const std::u16string& path : cases) {
        SCOPED_TRACE(Utf16ToUtf8(path));
        TrackInfo track;
        track.path = path;
        track.sourceKind = 2;
        // Title and artist carry a line end and a backslash in each round, so all three text
        // fields of a record are restored together.
        track.title = u"Title\nTwo";
        track.artist = u"A\\B";
        track.length = 75;
        track.endFrame = 74;
        const std::string line = FormatPlaylistLine(track);
        // The file is read line by line, so a raw line end inside a field would cut the record in
        // two.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        TrackInfo back;
        ASSERT_TRUE(ParsePlaylistRecord(Utf8ToUtf16(line), &back)) << line;
        EXPECT_EQ(back.path, track.path);
        EXPECT_EQ(back.title, track.title);
        EXPECT_EQ(back.artist, track.artist);
        EXPECT_EQ(back.length, 75u);
    }
    // The other fields keep their defaults, which gives the expected line its 0 for the kind, two
    // empty texts and three zeros.
    TrackInfo emoji;
    emoji.path = u"/m/\U0001F480.wav";
    EXPECT_EQ(FormatPlaylistLine(emoji), "\"/m/\xF0\x9F\x92\x80.wav\",0,\"\",\"\",0,0,0")
        << "a character is no byte to escape";
    // A backslash alone does not bring on escaping: it stands once in the line, just as in the
    // path.
    TrackInfo plain;
    plain.path = u"/m/back\\slash.wav";
    plain.title = u"T";
    EXPECT_EQ(FormatPlaylistLine(plain), "\"/m/back\\slash.wav\",0,\"T\",\"\",0,0,0");
}

TEST(PlaylistLine, RecordsNeedSevenGoodFields)
{
    struct Case {
        const char* line;
        bool ok;
    };
    // Besides the count, the values matter: the kind must be a number, 99999999999 is above the
    // 32-bit limit of 4294967295, and an empty path is refused although the other six fields are
    // good.
    const Case cases[] = {
        {R"("/m/a.wav",2,"T","A",100,0,99)", true},
        {R"("/m/a.wav",,"T","A",100,0,99)", false},  // 6 fields
        {R"("/m/a.wav",2,"T","A",100,0,99,5)", false},
        {R"("/m/a.wav",x,"T","A",100,0,99)", false},
        {R"("/m/a.wav",2,"T","A",99999999999,0,99)", false},
        {R"("",2,"T","A",1,0,0)", false},
    };
    for (const Case& c : cases) {
        TrackInfo t;
        EXPECT_EQ(ParsePlaylistRecord(Utf8ToUtf16(c.line), &t), c.ok) << c.line;
    }
    // The three last numbers differ from each other, so a mix-up of length, start and end would
    // show. The doubled quotes become single ones, and the file name is derived from the path, as
    // the record has no field for it.
    TrackInfo t;
    ASSERT_TRUE(ParsePlaylistRecord(u"\"/m/x \"\"y\"\".wav\",4,\"\",\"Ar\",750,75,749", &t));
    EXPECT_EQ(t.path, u"/m/x \"y\".wav");
    EXPECT_EQ(t.fileName, u"x \"y\".wav");
    EXPECT_EQ(t.sourceKind, 4);
    EXPECT_EQ(t.title, u"");
    EXPECT_EQ(t.artist, u"Ar");
    EXPECT_EQ(t.length, 750u);
    EXPECT_EQ(t.startFrame, 75u);
    EXPECT_EQ(t.endFrame, 749u);
}

TEST(NaturalOrder, DigitsByValueLettersWithoutCase)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    };
    // A run of digits counts as one number: in "a2b10" and "a2b9" the 2s are equal, then 10 beats
    // 9. With equal values the longer spelling goes last, so "x007" follows "x7". A text that is
    // the start of another comes first.
    const Case cases[] = {
        {u"name 9.wav", u"name 10.wav", -1},
        {u"Name 9.wav", u"name 10.wav", -1},
        {u"abc", u"ABC", 0},
        {u"a2b10", u"a2b9", 1},
        {u"track", u"track1", -1},
        {u"x007", u"x7", 1},
        {u"Ä", u"ä", 0},
        {u"10", u"9", 1},
    };
    for (const Case& c : cases) {
        const int r = NaturalCompare(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since the size of a nonzero result is not part of what
        // is checked.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << Utf16ToUtf8(c.a) << " vs " << Utf16ToUtf8(c.b);
    }
}

TEST(PlaylistRows, DurationForms)
{
    // There are 75 frames to a second and the remainder is dropped: 74 frames are still 0:00, and
    // 269999 / 75 is just under 3600 seconds, so 59:59. The hour appears from 270000 on. The last
    // case is 540150 frames, or 7202 seconds.
    const std::pair<std::uint32_t, const char16_t*> cases[] = {
        {0, u"0:00"},
        {74, u"0:00"},
        {75, u"0:01"},
        {4500, u"1:00"},
        {269999, u"59:59"},
        {270000, u"1:00:00"},
        {270075 * 2, u"2:00:02"},
    };
    for (const auto& [frames, text] : cases)
        EXPECT_EQ(DurationText(frames), text) << frames;
}

TEST(PlaylistRows, TextsCutTo260)
{
    // The title is left empty at first, so the title text falls back to the file name, and the cut
    // has to apply to that fallback as well. Once a title is set it wins.
    TrackInfo t;
    t.fileName = std::u16string(300, u'f');
    t.artist = std::u16string(300, u'a');
    EXPECT_EQ(RowTitleText(t).size(), 260u);
    EXPECT_EQ(RowArtistText(t).size(), 260u);
    t.title = u"T";
    EXPECT_EQ(RowTitleText(t), u"T");
}

TEST(PlaylistFile, RoundTripOfAThousandTracks)
{
    TempDir dir;
    // A few real files with awkward names; the records cycle through them.
    std::vector<std::u16string> paths;
    // The last name makes a path longer than 260 characters.
    const std::string names[] = {"plain.wav", "quote \"q\".wav", "comma, here.wav",
                                 "Ümlaut ñ 曲.wav", std::string(250, 'L') + ".wav"};
    for (const std::string& n : names) {
        WriteWav(dir / n);
        paths.push_back(Utf8ToUtf16((dir / n).string()));
    }
    std::vector<TrackInfo> tracks;
    // Five paths serve 1000 records, so each path occurs 200 times and repeated entries must all
    // survive. Quotes, commas and non-ASCII letters in the texts exercise quoting and conversion;
    // every third artist is empty.
    for (int i = 0; i < 1000; ++i) {
        TrackInfo t;
        t.path = paths[static_cast<std::size_t>(i) % paths.size()];
        t.sourceKind = 2;
        t.title = Utf8ToUtf16("Title \"" + std::to_string(i) + "\", ü€");
        t.artist = i % 3 == 0 ? u"" : Utf8ToUtf16("Ärtist, " + std::to_string(i));
        // These numbers go far beyond the 100 frames of the WAV files. They must come back as
        // written, which shows that the reader keeps the record's values and does not replace them
        // with those of the file.
        t.length = static_cast<std::uint32_t>(i * 7);
        t.startFrame = static_cast<std::uint32_t>(i);
        t.endFrame = static_cast<std::uint32_t>(i * 7 + 3);
        tracks.push_back(t);
    }
    const std::u16string file = Utf8ToUtf16((dir / "list é.ppl").string());
    std::string error;
    ASSERT_TRUE(WritePlaylistFile(file, tracks, &error)) << error;
    const std::string text = ReadAll(dir / "list é.ppl");
    // The first '\n' must be the second half of the first "\r\n". Text without any line end fails
    // as well, because npos would be compared with npos + 1, which is 0.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);

    std::vector<TrackInfo> back;
    ASSERT_TRUE(ReadPlaylistFile(file, nullptr, &back));
    ASSERT_EQ(back.size(), tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(back[i].path, tracks[i].path);
        EXPECT_EQ(back[i].sourceKind, tracks[i].sourceKind);
        EXPECT_EQ(back[i].title, tracks[i].title);
        EXPECT_EQ(back[i].artist, tracks[i].artist);
        EXPECT_EQ(back[i].length, tracks[i].length);
        EXPECT_EQ(back[i].startFrame, tracks[i].startFrame);
        EXPECT_EQ(back[i].endFrame, tracks[i].endFrame);
        // Taken from the file again.
        EXPECT_EQ(back[i].typeName, u"WAVE");
        EXPECT_EQ(back[i].format.nSamplesPerSec, 44100u);
        // Ends the loop at the first track that differs, so one fault does not print up to a
        // thousand times.
        ASSERT_FALSE(HasFailure()) << i;
    }
}

TEST(PlaylistFile, BadLinesAreSkippedTheRestIsRead)
{
    TempDir dir;
    WriteWav(dir / "ok.wav");
    const std::string ok = "\"" + (dir / "ok.wav").string() + "\",2,\"T\",\"A\",75,0,74";
    // The UTF-8 byte order mark must be dropped, or the first record would not begin with its
    // quote and would be lost.
    std::string text = "\xEF\xBB\xBF" + ok + "\r\n";
    text += "\"" + (dir / "gone.wav").string() + "\",2,\"T\",\"A\",75,0,74\r\n";
    text += "\"x\",,\"T\",\"A\",75,0,74\r\n";
    // A single line of 10 MiB: the reader has to get past it and still find the lines behind it.
    text += std::string(10 * 1024 * 1024, 'z') + "\r\n";
    // The explicit length is needed because the bytes contain a zero, at which a plain C string
    // would end. The 12 takes in the literal's closing zero too.
    text += std::string("\xff\xfe\x00\x01garbage", 12) + "\n";
    text += ok;  // last line without a line end
    WriteText(dir / "mixed.ppl", text);
    std::vector<TrackInfo> back;
    ASSERT_TRUE(ReadPlaylistFile(Utf8ToUtf16((dir / "mixed.ppl").string()), nullptr, &back));
    // The first and the last line are left, both naming the same file, so duplicates are kept.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].fileName, u"ok.wav");

    // Cleared so that the last check proves that neither failed read, of a missing file and of a
    // folder, added a track.
    back.clear();
    EXPECT_FALSE(ReadPlaylistFile(Utf8ToUtf16((dir / "none.ppl").string()), nullptr, &back));
    EXPECT_FALSE(ReadPlaylistFile(Utf8ToUtf16(dir.path().string()), nullptr, &back));
    EXPECT_TRUE(back.empty());
}

TEST(PlaylistFile, RelativeEntriesAreTakenFromThePlaylistsFolder)
{
    struct Case {
        const char16_t* playlist;
        const char16_t* entry;
        const char16_t* resolved;
    };
    // The entry is joined to the playlist's folder and then tidied: "/m/lists" with
    // "../music/./x.wav" gives "/m/music/x.wav". A playlist named without a folder leaves the
    // entry relative.
    for (const Case& c :
         {Case{u"/m/lists/a.ppl", u"x.wav", u"/m/lists/x.wav"},
          Case{u"/m/lists/a.ppl", u"../music/./x.wav", u"/m/music/x.wav"},
          Case{u"/m/lists/a.ppl", u"/abs/x.wav", u"/abs/x.wav"},
          // Found by fuzzing: an absolute entry comes back in the form the
          // writer stores, so a list read, saved and read again agrees.
          Case{u"/m/lists/a.ppl", u"/abs//sub/./x.wav", u"/abs/sub/x.wav"},
          Case{u"a.ppl", u"x.wav", u"x.wav"}, Case{u"sub/a.ppl", u"x.wav", u"sub/x.wav"}})
        EXPECT_EQ(ResolvePlaylistEntry(c.playlist, c.entry), c.resolved) << Utf16ToUtf8(c.entry);
}

TEST(PlaylistFile, WriterStoresAbsolutePathsAndReaderListsMissingEntriesOnce)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "music");
    WriteWav(dir / "music" / "a.wav");
    // The current folder belongs to the whole process. It is put back before the result is
    // asserted, because a failed ASSERT leaves the function at once and later tests would run in
    // the wrong folder.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir / "music");
    TrackInfo relative;
    relative.path = u"a.wav";
    relative.sourceKind = 2;
    const bool written = WritePlaylistFile(Utf8ToUtf16((dir / "saved.ppl").string()), {relative});
    std::filesystem::current_path(old);
    ASSERT_TRUE(written);
    const std::string text = ReadAll(dir / "saved.ppl");
    // rfind with position 0 can match at the very start alone, so this is a "begins with" test.
    EXPECT_EQ(text.rfind("\"" + (dir / "music" / "a.wav").string() + "\",2,", 0), 0u) << text;

    WriteText(dir / "music" / "list.ppl",
              "\"a.wav\",2,\"\",\"\",1,0,0\r\n\"gone.wav\",2,\"\",\"\",1,0,0\r\n"
              "\"./gone.wav\",2,\"\",\"\",1,0,0\r\n");
    std::vector<TrackInfo> back;
    std::vector<MissingPlaylistEntry> missing;
    ASSERT_TRUE(ReadPlaylistFile(Utf8ToUtf16((dir / "music" / "list.ppl").string()), nullptr, &back,
                                 &missing));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].path, Utf8ToUtf16((dir / "music" / "a.wav").string()));
    // "gone.wav" and "./gone.wav" resolve to the same path, so two lines give one missing entry.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].path, Utf8ToUtf16((dir / "music" / "gone.wav").string()));
    EXPECT_EQ(missing[0].code, SourceResult::CannotOpen);
}

// A list long enough to be opened on several threads, with files that are
// gone and files that are not audio among the good ones: the good ones come
// back in the list's order and the others are named in that order, each with
// its own reason.
TEST(PlaylistFile, LongListKeepsItsOrderAndItsMissingEntries)
{
    TempDir dir;
    std::string text;
    std::vector<std::u16string> good;
    std::vector<std::pair<std::u16string, SourceResult>> bad;
    for (int i = 0; i < 1500; ++i) {
        const std::filesystem::path file = dir / ("t" + std::to_string(i) + ".wav");
        const std::u16string path = Utf8ToUtf16(file.string());
        // The order of the tests matters where both match: 23 leaves 3 by 5 and 2 by 7, and counts
        // as a file that is gone.
        if (i % 5 == 3) {
            bad.emplace_back(path, SourceResult::CannotOpen);  // never written
        } else if (i % 7 == 2) {
            WriteText(file, "not a RIFF file at all");
            bad.emplace_back(path, SourceResult::Ok);  // the reader's reason, checked below
        } else {
            WriteWav(file, i % 2 == 0 ? 44100 : 48000);
            good.push_back(path);
        }
        text += "\"" + file.string() + "\",2,\"\",\"\",1,0,0\r\n";
    }
    WriteText(dir / "long.ppl", text);
    std::vector<TrackInfo> back;
    std::vector<MissingPlaylistEntry> missing;
    ASSERT_TRUE(
        ReadPlaylistFile(Utf8ToUtf16((dir / "long.ppl").string()), nullptr, &back, &missing));
    ASSERT_EQ(back.size(), good.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        ASSERT_EQ(back[i].path, good[i]) << i;
        // The number in the name decides the rate, even for 44100 and odd for 48000. That ties
        // each format to its own path, so results swapped between files would be noticed even if
        // the paths were in order.
        const std::string name = std::filesystem::path(Utf16ToUtf8(good[i])).stem().string();
        ASSERT_EQ(back[i].format.nSamplesPerSec,
                  std::stoi(name.substr(1)) % 2 == 0 ? 44100u : 48000u)
            << i;
    }
    ASSERT_EQ(missing.size(), bad.size());
    for (std::size_t i = 0; i < missing.size(); ++i) {
        ASSERT_EQ(missing[i].path, bad[i].first) << i;
        // Ok in the expected list means "some other reason": the exact code for a file that is not
        // audio is left open, but it must not be Ok.
        if (bad[i].second == SourceResult::CannotOpen)
            EXPECT_EQ(missing[i].code, SourceResult::CannotOpen) << i;
        else
            EXPECT_NE(missing[i].code, SourceResult::Ok) << i;
    }
}

// The files need not exist, as saving takes them by name. At roughly 40 characters a path, 1000
// tracks come to far more than the 4096 bytes allowed in the full file system test.
std::vector<TrackInfo> SomeTracks(int n)
{
    std::vector<TrackInfo> tracks(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        tracks[static_cast<std::size_t>(i)].path =
            u"/music/some rather long file name " + Utf8ToUtf16(std::to_string(i)) + u".wav";
        tracks[static_cast<std::size_t>(i)].sourceKind = 2;
    }
    return tracks;
}

// Runs a save in a child, where limits and identities cannot touch the tests.
template <class Prepare>
int SaveInChild(const std::u16string& path, const std::vector<TrackInfo>& tracks, Prepare prepare)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child must end in _exit: returning would let it carry on with the remaining tests
        // beside its parent.
        prepare();
        ::_exit(WritePlaylistFile(path, tracks) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 0 is a save that worked and 1 one that was refused; 100 marks a child that did not exit by
    // itself, such as one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Starts each test with a valid three-track list as the folder's single file and keeps its bytes.
// A failed save must leave both the bytes and the folder as they were; a successful one may change
// the bytes but not add a file.
class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        target_ = dir_ / "keep.ppl";
        ASSERT_TRUE(WritePlaylistFile(Utf8ToUtf16(target_.string()), SomeTracks(3)));
        before_ = ReadAll(target_);
    }
    void ExpectUntouched()
    {
        EXPECT_EQ(ReadAll(target_), before_);
        ExpectOnlyTarget();
    }
    void ExpectOnlyTarget()
    {
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1u) << "a temporary file was left behind";
    }
    TempDir dir_;
    std::filesystem::path target_;
    std::string before_;
};

TEST_F(AtomicSave, FullFileSystemKeepsThePreviousFile)
{
    // A write past the file size limit normally kills the process with SIGXFSZ. Ignored, it makes
    // the write fail with an error, so the save itself has to notice and return false, giving 1
    // instead of 100.
    const int result = SaveInChild(Utf8ToUtf16(target_.string()), SomeTracks(1000), [] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result, 1);
    ExpectUntouched();
}

TEST_F(AtomicSave, UnwritableFolderKeepsThePreviousFile)
{
    const std::string folder = dir_.path().string();
    // An ordinary user owns the folder and takes away its write permission; a former root no
    // longer owns it and is kept out by that. The mode belongs to the folder, not to the child, so
    // the parent has to restore it afterwards.
    const int result = SaveInChild(Utf8ToUtf16(target_.string()), SomeTracks(10), [&] {
        // Root writes anywhere: take an ordinary identity that owns nothing here.
        if (::geteuid() == 0 && ::setgid(65534) == 0 && ::setuid(65534) != 0)
            ::_exit(50);
        ::chmod(folder.c_str(), 0555);
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(result, 1);
    ExpectUntouched();
}

TEST_F(AtomicSave, ReplacesTheOldFileWhole)
{
    ASSERT_TRUE(WritePlaylistFile(Utf8ToUtf16(target_.string()), SomeTracks(5)));
    // The text is parsed without opening the named files, so tracks whose files do not exist still
    // count. Five, not eight, shows that the old three were replaced and not added to.
    const std::vector<TrackInfo> back = ParsePlaylistText(ReadAll(target_));
    EXPECT_EQ(back.size(), 5u);
    ExpectOnlyTarget();
}

}  // namespace
}  // namespace velmar
