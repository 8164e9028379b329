/*
 * Exercises the playlist operations behind the user interface: adding, dropping, moving, removing,
 * saving and loading tracks, folder scans, device queries and audio CDs. A fixture initialises the
 * toolkit with fake list, view, dialogs and error sink and a player thread that does no work, then
 * takes it down again. The recurring rule is that the visible rows and the track list stay in
 * step, so many tests compare Titles() with Tracks(). Randomised tests remove and move selections
 * and compare the outcome with a simple model, and one test runs edits while another thread
 * reports play states.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "core/AppErrorManager.h"
#include "core/EngineStrings.h"
#include "output/CDevNameInfo.h"
#include "platform/TextConvert.h"
#include "sources/CPluginCtrl.h"
#include "sources/SimulatedCdDrive.h"
#include "support/FakeListControl.h"
#include "support/RecordingCallback.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"
#include "toolkit/AudioCdCalls.h"
#include "toolkit/CPlayerThread.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/FileDialogs.h"
#include "toolkit/FolderScan.h"
#include "toolkit/ListOperations.h"
#include "toolkit/PlaylistFile.h"
#include "toolkit/Toolkit.h"

namespace velmar {
namespace {

// A player thread that takes the commands and does nothing with them.
class IdlePlayer : public CPlayerThread {};

// Keeps reported texts in order, so tests can check both the wording and that nothing was reported
// more often than expected.
class Errors : public IAppErrorManager {
public:
    void ReportError(const std::u16string& text) override { texts.push_back(text); }
    std::vector<std::u16string> texts;
};

// Dialogs answered by the test; each request is kept.
class AnsweredDialogs : public ITkFileDialogs, public ITkPlaylistFileSetting {
public:
    // The three dialog calls work alike: the request is recorded first, then the prepared answer
    // is handed out. An empty answer counts as the user cancelling.
    bool OpenMany(const FileDialogRequest& r, std::vector<std::u16string>* paths) override
    {
        requests.push_back(r);
        *paths = many;
        return !many.empty();
    }
    bool OpenOne(const FileDialogRequest& r, std::u16string* path) override
    {
        requests.push_back(r);
        *path = one;
        return !one.empty();
    }
    bool SaveOne(const FileDialogRequest& r, std::u16string* path) override
    {
        requests.push_back(r);
        *path = one;
        return !one.empty();
    }
    std::u16string GetPlaylistFile() override { return file; }
    void SetPlaylistFile(const std::u16string& path) override { file = path; }

    std::vector<FileDialogRequest> requests;
    std::vector<std::u16string> many;
    std::u16string one;
    std::u16string file;
};

// Only its address is used, as a distinct non-null window handle for TkInitParams.
int kWindow;

class ListOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory, error manager and dialogs are set before TkInitialize, so the toolkit never
        // runs here with its real player or dialogs.
        TkSetPlayerThreadFactory([](std::shared_ptr<CPluginCtrl>, std::shared_ptr<CPlaylistCtrl>) {
            return std::make_shared<IdlePlayer>();
        });
        SetAppErrorManager(&errors_);
        TkSetFileDialogs(&dialogs_);
        TkSetPlaylistFileSetting(&dialogs_);
        params_ = {&callback_, &list_, &view_, &kWindow};
        ASSERT_EQ(TkInitialize(&params_), 0);
    }
    void TearDown() override
    {
        // Terminates first, while the objects the toolkit points to still exist. The hooks are
        // then cleared because they are global and refer to members of this fixture, which is
        // about to be destroyed.
        TkTerminate();
        TkSetPlayerThreadFactory(nullptr);
        TkSetFileDialogs(nullptr);
        TkSetPlaylistFileSetting(nullptr);
        SetAppErrorManager(nullptr);
    }

    // A WAV of `seconds` whose name is also what the title column shows.
    std::u16string Wav(const std::string& name, std::uint32_t frames = 4410)
    {
        // Two channels of 16 bits make 4 bytes a frame. The default of 4410 frames is a tenth of a
        // second at 44100 Hz.
        test::Bytes data(frames * 4, 3);
        test::WriteBytes(dir_ / name,
                         test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                                test::Chunk("data", data)})));
        return Path(name);
    }
    std::u16string Path(const std::string& name) { return Utf8ToUtf16((dir_ / name).string()); }

    // Reads column 2, the title; column 1 is the artist and column 3 the duration.
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        for (const auto& row : list_.Rows())
            titles.push_back(Utf16ToUtf8(row.texts[2]));
        return titles;
    }
    // The track list in list order, by file name: must always match the rows.
    std::vector<std::string> Tracks()
    {
        // Read from the playlist itself and not from the view, so a comparison with Titles() shows
        // when an edit reached only one of them.
        std::vector<std::string> names;
        auto playlist = TkGetPlaylist();
        for (std::int32_t i = 0; i < (*playlist)->GetCount(); ++i) {
            TrackInfo t;
            (*playlist)->GetTrack(i, t);
            names.push_back(Utf16ToUtf8(t.fileName));
        }
        return names;
    }

    test::TempDir dir_;
    test::RecordingCallback callback_;
    test::FakeListControl list_;
    test::FakePlaylistView view_;
    AnsweredDialogs dialogs_;
    Errors errors_;
    TkInitParams params_;
};

TEST_F(ListOperations, AddFileListSortsNaturallyAndReportsMissingFilesOnce)
{
    std::int32_t added = 0;
    // Files that cannot be added do not make the call fail: it returns 0, and the count tells how
    // many tracks went in.
    ASSERT_EQ(TkAddFileList({Wav("Name 10.wav"), Path("gone.wav"), Wav("name 9.wav"),
                             Wav("name 1.wav"), Utf8ToUtf16(dir_.path().string())},
                            &added),
              0);
    EXPECT_EQ(added, 3);
    // Digits are compared as numbers and case is ignored, so 9 comes before 10 and "Name" sorts
    // among "name".
    EXPECT_EQ(Titles(), (std::vector<std::string>{"name 1.wav", "name 9.wav", "Name 10.wav"}));
    EXPECT_EQ(Tracks(), Titles());
    ASSERT_EQ(errors_.texts.size(), 2u);
    // The folder sorts first (a prefix of the others).
    EXPECT_EQ(errors_.texts[0],
              u"Can't open file (\"" + Utf8ToUtf16(dir_.path().string()) + u"\")");
    EXPECT_EQ(errors_.texts[1], u"Can't open file (\"" + Path("gone.wav") + u"\")");
    EXPECT_TRUE((*TkGetPlaylist())->IsModified());
    const auto rows = list_.Rows();
    // A tenth of a second is shown as 0:00.
    EXPECT_EQ(rows[0].texts[3], u"0:00");
    EXPECT_EQ(rows[0].image, 0);
}

TEST_F(ListOperations, DroppedPlaylistGoesToTheDropPlaceInSortedOrder)
{
    TkAddFileList({Wav("a.wav"), Wav("b.wav"), Wav("c.wav")});
    // The playlist holds one track with its own title, so the row it produces can be told from
    // those of the dropped WAV files.
    ASSERT_TRUE(WritePlaylistFile(Path("m 5.ppl"), {[&] {
                                      TrackInfo t;
                                      t.path = Wav("from list.wav");
                                      t.sourceKind = 2;
                                      t.title = u"listed";
                                      return t;
                                  }()}));
    // Lower half of row 0: the drop goes in before row 1.
    view_.dropX = 5;
    view_.dropY = 12;
    // The dropped paths are sorted as m 1, m 5, m 10 before anything is inserted, and the playlist
    // is replaced by its track in its sorted place, here between the two WAV files.
    TkDropFiles({Wav("m 10.wav"), Path("m 5.ppl"), Wav("m 1.wav")});
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a.wav", "m 1.wav", "listed", "m 10.wav", "b.wav",
                                                  "c.wav"}));
    // Upper half of row 1 and a point below the rows.
    view_.dropY = 21;
    // The point lies in the upper half of row 1, so the file goes in before that row, again at
    // index 1.
    TkDropFiles({Wav("x.wav")});
    EXPECT_EQ(Titles()[1], "x.wav");
    view_.dropY = 1000;
    TkDropFiles({Wav("z.wav")});
    EXPECT_EQ(Titles().back(), "z.wav");
    // Compares just the numbers, because the track from the playlist shows the title "listed" and
    // not its file name.
    EXPECT_EQ(Tracks().size(), Titles().size());
}

TEST_F(ListOperations, RemoveAndMoveKeepRowsAndTracksTogether)
{
    for (int i = 0; i < 6; ++i)
        TkAddFileList({Wav(std::to_string(i) + ".wav")});
    list_.Select({1, 3});
    // The target counts rows as they are before the move. Two selected rows lie before 5, so the
    // block lands at 5 - 2 = 3, after 0, 2 and 4 and ahead of 5.wav.
    TkMoveSelectedTo(5);
    EXPECT_EQ(Titles(),
              (std::vector<std::string>{"0.wav", "2.wav", "4.wav", "1.wav", "3.wav", "5.wav"}));
    EXPECT_EQ(Tracks(),
              (std::vector<std::string>{"0.wav", "2.wav", "4.wav", "1.wav", "3.wav", "5.wav"}));
    const auto rows = list_.Rows();
    // The selection travels with the moved rows and does not stay at the old positions.
    EXPECT_TRUE(rows[3].selected && rows[4].selected && !rows[0].selected);

    // Rows 0 and 4 now hold 0.wav and 3.wav, so the removal also depends on the order left by the
    // move.
    list_.Select({0, 4});
    EXPECT_EQ(TkRemoveFiles(), 0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"2.wav", "4.wav", "1.wav", "5.wav"}));
    EXPECT_EQ(Tracks(), Titles());
    EXPECT_EQ(callback_.listChanges.back(), 0);
}

TEST_F(ListOperations, SaveLoadAndNewPlaylist)
{
    TkAddFileList({Wav("one.wav"), Wav("two.wav")});
    dialogs_.one = Path("saved.ppl");
    EXPECT_EQ(TkSavePlaylist(), 0);
    EXPECT_FALSE((*TkGetPlaylist())->IsModified());
    // A successful save remembers the path as the current playlist file and clears the modified
    // mark.
    EXPECT_EQ(dialogs_.file, Path("saved.ppl"));
    EXPECT_EQ(dialogs_.requests.back().flags, 65550u);
    EXPECT_EQ(dialogs_.requests.back().title, u"Save playlist");

    EXPECT_EQ(TkNewPlaylist(), 0);
    EXPECT_TRUE(Titles().empty());
    // A new list has no file yet, so the remembered path is emptied along with the rows.
    EXPECT_EQ(dialogs_.file, u"");
    EXPECT_EQ(callback_.listChanges.back(), 2);

    // The fake dialog still answers with saved.ppl, so this reads back what was just written.
    EXPECT_EQ(TkLoadPlaylist(), 0);
    EXPECT_EQ(dialogs_.requests.back().flags, 6156u);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"one.wav", "two.wav"}));
    // Loading fills the list through inserts, but the result equals the file and must not count as
    // modified.
    EXPECT_FALSE((*TkGetPlaylist())->IsModified());
    EXPECT_EQ(dialogs_.file, Path("saved.ppl"));

    // Cancelled save dialog.
    dialogs_.one.clear();
    EXPECT_EQ(TkSavePlaylist(), -3);
}

// The GUI's dialogs offer the lists of other players: an m3u8 is saved and
// loaded like a .ppl, a name it cannot hold is left out and reported, and a
// dropped .pls is read in its FileN order.
TEST_F(ListOperations, ListsOfOtherPlayersThroughTheDialogs)
{
    // An m3u8 holds one entry per line, so a file name with a line break in it cannot be written
    // there.
    TkAddFileList({Wav("one.wav"), Wav("two\nlines.wav")});
    dialogs_.one = Path("saved.m3u8");
    EXPECT_EQ(TkSavePlaylist(), 0);
    EXPECT_NE(dialogs_.requests.back().filter.find(u"*.m3u8"), std::u16string::npos);
    ASSERT_EQ(errors_.texts.size(), 1u);
    EXPECT_NE(errors_.texts[0].find(u"Left out of the saved playlist"), std::u16string::npos);
    EXPECT_NE(errors_.texts[0].find(Path("two\nlines.wav")), std::u16string::npos);

    EXPECT_EQ(TkNewPlaylist(), 0);
    EXPECT_EQ(TkLoadPlaylist(), 0);
    EXPECT_EQ(dialogs_.requests.back().filter, u"playlist|*.ppl;*.m3u;*.m3u8;*.pls|");
    // The entry left out on saving is missing after loading, while the other one came through.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"one.wav"}));

    // File2 stands before File1 in the text, so the expected order b.wav, one.wav can only come
    // from the numbers. One entry is relative and one absolute, which covers both ways of finding
    // the file.
    std::ofstream(dir_ / "list.pls")
        << "[playlist]\nFile2=one.wav\nFile1=" << (dir_ / "b.wav").string() << "\n";
    Wav("b.wav");
    ASSERT_EQ(TkAddFileList({Path("list.pls")}), 0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"one.wav", "b.wav", "one.wav"}));
}

TEST_F(ListOperations, FailedSaveIsReportedAndKeepsTheListModified)
{
    TkAddFileList({Wav("one.wav")});
    dialogs_.one = Path("no such folder/list.ppl");
    dialogs_.file = u"before";
    // The answer is -3, the same as for a cancelled dialog; what tells them apart is the reported
    // error.
    EXPECT_EQ(TkSavePlaylist(), -3);
    ASSERT_EQ(errors_.texts.size(), 1u);
    EXPECT_EQ(errors_.texts[0], u"Can't save playlist (\"" + dialogs_.one + u"\")");
    EXPECT_TRUE((*TkGetPlaylist())->IsModified());
    // The remembered playlist path must change only after the file was written.
    EXPECT_EQ(dialogs_.file, u"before");
}

TEST_F(ListOperations, CdModeRefusesSaveAndAddWithoutADialog)
{
    Toolkit().cdMode = true;
    dialogs_.one = Path("x.ppl");
    // Both dialogs have an answer ready, so the empty request list shows that the refusal came
    // before any dialog was opened.
    dialogs_.many = {Wav("a.wav")};
    EXPECT_EQ(TkSavePlaylist(), -3);
    EXPECT_EQ(TkAddFiles(), -3);
    EXPECT_TRUE(dialogs_.requests.empty());
    // Adding a file leaves CD mode, and the change is told as kind 2.
    TkAddFileList({Wav("a.wav")});
    EXPECT_FALSE(Toolkit().cdMode);
    EXPECT_EQ(callback_.listChanges.back(), 2);
}

TEST_F(ListOperations, OpenReplacesAndTrackPropertiesDescribeTheTrack)
{
    TkAddFileList({Wav("old.wav")});
    dialogs_.many = {Wav("b.wav", 44100 * 2), Wav("a.wav")};
    EXPECT_EQ(TkOpenFiles(), 0);
    // The dialog's order is kept.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"b.wav", "a.wav"}));
    EXPECT_EQ(dialogs_.requests.back().flags, 6668u);
    EXPECT_EQ(dialogs_.requests.back().filter.substr(0, 16), u"All music files|");

    TkTrackProperties p;
    EXPECT_EQ(TkGetTrackProperties(false, nullptr), -2);
    // Nothing is selected yet, so a request for the selected track has nothing to describe.
    EXPECT_EQ(TkGetTrackProperties(true, &p), -3);
    list_.Select({0});
    ASSERT_EQ(TkGetTrackProperties(true, &p), 0);
    EXPECT_EQ(p.fileName, u"b.wav");
    EXPECT_EQ(p.typeName, u"WAVE");
    EXPECT_EQ(p.sampleRate, 44100u);
    EXPECT_EQ(p.bitsPerSample, 16u);
    // 88200 frames at 44100 Hz.
    EXPECT_EQ(p.seconds, 2.0);
}

// An image and its cue sheet in one drop or one dialog selection list the
// sheet's tracks only; other files of the same selection stay.
TEST_F(ListOperations, ImageWithItsSheetListsTheSheetsTracksOnly)
{
    // Three seconds long, so the second track, whose index 00:01:00 means one second in, starts
    // inside the image.
    const std::u16string image = Wav("Disc.wav", 44100 * 3);
    const std::u16string other = Wav("Other.wav");
    std::ofstream(dir_ / "Disc.cue") << "FILE \"Disc.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"One\"\n"
                                        "INDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE \"Two\"\n"
                                        "INDEX 01 00:01:00\n";
    const std::u16string sheet = Path("Disc.cue");
    const std::vector<std::string> expected = {"One", "Two", "Other.wav"};

    ASSERT_EQ(TkAddFileList({image, other, sheet}), 0);
    EXPECT_EQ(Titles(), expected);
    // Both tracks of the sheet refer to the same file, so here the file names differ from the
    // shown titles.
    EXPECT_EQ(Tracks(), (std::vector<std::string>{"Disc.wav", "Disc.wav", "Other.wav"}));

    // The sheet follows the image here and precedes it in the next selection; the image must drop
    // out in either order.
    dialogs_.many = {image, sheet, other};
    ASSERT_EQ(TkOpenFiles(), 0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"One", "Two", "Other.wav"}));
    TkNewPlaylist();
    dialogs_.many = {sheet, image};
    ASSERT_EQ(TkAddFiles(), 0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"One", "Two"}));

    // Without its sheet the image is one track.
    TkNewPlaylist();
    ASSERT_EQ(TkAddFileList({image}), 0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Disc.wav"}));
    // Dropping the image in favour of its sheet is no failure and must not be reported.
    EXPECT_TRUE(errors_.texts.empty());
}

// The walk both front ends scan folders with: linked folders once each,
// other players' lists never expanded, our own only where no track is.
TEST_F(ListOperations, FolderScanFollowsLinksOnceAndExpandsNoForeignList)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "lib" / "real");
    fs::create_directories(dir_ / "outside");
    Wav("lib/a.wav");
    Wav("outside/b.wav");
    std::ofstream(dir_ / "lib" / "list.m3u") << Utf16ToUtf8(Path("outside/b.wav")) << "\n";
    std::ofstream(dir_ / "lib" / "ours.ppl") << "";
    // Two links lead to the same outside folder, and "up" points back to lib. The scan must list
    // b.wav a single time and must not circle through "up" for ever.
    fs::create_directory_symlink(dir_ / "outside", dir_ / "lib" / "real" / "out");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "lib" / "again");
    fs::create_directory_symlink("..", dir_ / "lib" / "real" / "up");
    // The result names b.wav by way of "again". Neither list adds anything: the m3u is not
    // expanded, and the ppl is passed over because tracks were found.
    EXPECT_EQ(TkScanFolderReported(Path("lib")),
              (std::vector<std::u16string>{Path("lib/a.wav"), Path("lib/again/b.wav")}));

    fs::create_directories(dir_ / "lists");
    std::ofstream(dir_ / "lists" / "x.m3u8") << "";
    std::ofstream(dir_ / "lists" / "y.pls") << "";
    std::ofstream(dir_ / "lists" / "z.ppl") << "";
    // With no tracks in the folder our own list is taken, as a path; the two foreign ones are
    // still ignored.
    EXPECT_EQ(TkScanFolderReported(Path("lists")),
              (std::vector<std::u16string>{Path("lists/z.ppl")}));
    EXPECT_TRUE(errors_.texts.empty());

    // A folder that does not exist gives an empty result and one report that includes the system's
    // reason.
    EXPECT_TRUE(TkScanFolderReported(Path("gone")).empty());
    ASSERT_EQ(errors_.texts.size(), 1u);
    EXPECT_EQ(errors_.texts[0],
              u"Can't read folder (\"" + Path("gone") + u"\"): No such file or directory");
}

TEST_F(ListOperations, SetupPlaylistViewMakesTheFourColumns)
{
    TkAddFileList({Wav("a.wav")});
    const std::int32_t widths[4] = {60, 110, 300, 71};
    // Setting up the view also starts with an empty list: the row and the track added before must
    // both be gone afterwards.
    EXPECT_EQ(TkSetupPlaylistView(0, 0, 600, 300, widths), 0);
    EXPECT_EQ(list_.ColumnHeaders(),
              (std::vector<std::u16string>{u" ", u"Artist", u"Title", u"Duration"}));
    EXPECT_EQ(list_.ColumnWidths(), (std::vector<std::int32_t>{60, 110, 300, 71}));
    EXPECT_TRUE(Titles().empty());
    EXPECT_EQ((*TkGetPlaylist())->GetCount(), 0);
    EXPECT_EQ(view_.minWidth, 50);
    EXPECT_TRUE(view_.reorder && view_.drop);
}

TEST_F(ListOperations, BinaryPlaylistAddsNothingAndTheRestIsAdded)
{
    test::Bytes junk(100000);
    // A fixed byte sequence with values from 0 to 250, starting with 0, so the file is not
    // readable text and is the same in each run.
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    test::WriteBytes(dir_ / "junk.ppl", junk);
    std::int32_t added = 0;
    TkAddFileList({Path("junk.ppl"), Wav("after.wav")}, &added);
    // The unusable playlist contributes nothing and does not stop the files after it.
    EXPECT_EQ(added, 1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"after.wav"}));
}

TEST_F(ListOperations, DevicesAndPlugins)
{
    EXPECT_EQ(TkEnumerateDevices(nullptr), -2);
    std::unique_ptr<CDevNameInfo> devices;
    ASSERT_EQ(TkEnumerateDevices(&devices), 0);
    bool capture = false;
    for (std::size_t i = 0; i < devices->GetCount(); ++i)
        capture = capture || devices->GetName(i) == u"File capture (unpaced)";
    EXPECT_TRUE(capture);
    // Probing answers 1 or 0 for a name, not an error code, and an empty name is simply not found.
    EXPECT_EQ(TkProbeDevice(u"File capture (unpaced)"), 1);
    EXPECT_EQ(TkProbeDevice(u"No such device"), 0);
    EXPECT_EQ(TkProbeDevice(u""), 0);
    EXPECT_EQ(TkCloseDevice(), 0);

    EXPECT_EQ(TkEnumeratePlugins(nullptr), -2);
    std::unique_ptr<std::vector<PluginEntryInfo>> plugins;
    ASSERT_EQ(TkEnumeratePlugins(&plugins), 0);
    EXPECT_EQ(plugins->size(), Toolkit().plugins->Count());
}

TEST_F(ListOperations, AudioCdFillsTheListInCdMode)
{
    TkAddFileList({Wav("file.wav")});
    // Lengths are in CD sectors, 75 to the second: the tracks last 60 s and 3601 s, the latter
    // shown as 1:00:01.
    auto disc = test::SimDisc::Audio({75 * 60, 75 * 3600 + 75});
    // The factory captures the shared disc, so drives it makes later see the change when the test
    // takes the disc out.
    TkSetCdTransportFactory([disc] { return std::make_unique<test::CSimulatedCdDrive>(disc); });
    EXPECT_EQ(TkOpenAudioCD(u"/dev/sr0"), 0);
    EXPECT_TRUE(Toolkit().cdMode);
    // The rows mirror the disc in CD mode, so reordering and dropping are switched off until the
    // mode ends.
    EXPECT_FALSE(view_.reorder);
    EXPECT_FALSE(view_.drop);
    EXPECT_EQ(callback_.listChanges.back(), 1);
    ASSERT_EQ(list_.Rows().size(), 2u);
    EXPECT_EQ(list_.Rows()[1].texts[3], u"1:00:01");
    EXPECT_EQ((*TkGetPlaylist())->GetCount(), 2);
    EXPECT_EQ(TkSavePlaylist(), -3);

    // Removing the last CD row leaves CD mode.
    list_.Select({0, 1});
    TkRemoveFiles();
    EXPECT_FALSE(Toolkit().cdMode);
    EXPECT_TRUE(view_.drop);

    // A drive without a disc gives an empty list, not CD mode.
    disc->discPresent = false;
    EXPECT_EQ(TkOpenAudioCD(u"/dev/sr0"), 0);
    EXPECT_FALSE(Toolkit().cdMode);
    EXPECT_TRUE(view_.drop);
    EXPECT_EQ((*TkGetPlaylist())->GetCount(), 0);
    // The factory is global and TearDown does not reset it, so it is cleared here to keep later
    // tests off the simulated drive.
    TkSetCdTransportFactory(nullptr);
}

// Rows and tracks for a large list without files: track `id` shows "r<id>".
void FillSynthetic(int n)
{
    std::vector<TrackInfo> records;
    for (int i = 0; i < n; ++i) {
        TrackInfo t;
        // Title and file name are the same text, so Titles() and Tracks() can be compared
        // directly.
        t.title = t.fileName = Utf8ToUtf16("r" + std::to_string(i));
        t.length = static_cast<std::uint32_t>(75 * i);
        records.push_back(t);
    }
    // Inserts at index 0, ahead of rows that are already there.
    ListInsertTracks(std::move(records), 0);
}

std::string Name(int id)
{
    return "r" + std::to_string(id);
}

std::string CurrentName()
{
    TrackInfo t;
    auto playlist = TkGetPlaylist();
    (*playlist)->GetTrack((*playlist)->GetCurrentIndex(), t);
    return Utf16ToUtf8(t.fileName);
}

// Takes each row with a chance of one in density. Density 1 takes all rows, so emptying the whole
// list is also covered.
std::set<int> RandomRows(std::mt19937& rng, int n)
{
    const unsigned density = 1 + rng() % 5;
    std::set<int> rows;
    for (int i = 0; i < n; ++i) {
        if (rng() % density == 0)
            rows.insert(i);
    }
    return rows;
}

// Counts stretches of adjacent rows: 1, 2, 5 are two runs, because 5 does not follow 2.
std::size_t RunCount(const std::set<int>& rows)
{
    std::size_t runs = 0;
    // Chosen so that row 0 also starts a run: -2 + 1 is -1, which no row equals.
    int last = -2;
    for (int row : rows) {
        runs += row != last + 1 ? 1 : 0;
        last = row;
    }
    return runs;
}

TEST_F(ListOperations, RemovingASelectionMatchesTheModelRunByRun)
{
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(26);
    auto playlist = TkGetPlaylist();
    for (int round = 0; round < 40; ++round) {
        TkNewPlaylist();
        const int n = 20 + static_cast<int>(rng() % 300);
        FillSynthetic(n);
        const bool shuffle = round % 2 == 0;
        const bool playing = round % 3 != 0;
        const int current = static_cast<int>(rng() % static_cast<unsigned>(n));
        (*playlist)->SetShuffle(shuffle, current);
        (*playlist)->FindInOrder(current);
        Toolkit().markedIndex = playing ? current : -1;
        Toolkit().playState = playing ? 1 : 0;
        std::set<int> selected = RandomRows(rng, n);
        // Random selections may miss the current row, so these rounds make sure it is removed.
        if (round % 4 == 1)
            selected.insert(current);
        list_.Select(selected);
        // Throws away the changes counted while filling the list, so the later count covers the
        // removal alone.
        list_.TakeRowChanges();

        std::vector<std::string> model;
        for (int i = 0; i < n; ++i) {
            if (selected.count(i) == 0)
                model.push_back(Name(i));
        }
        std::string expectedCurrent = Name(current);
        const bool currentGone = selected.count(current) != 0;
        // When the current track is removed, the next surviving row takes over, or the first one
        // if none follows. Of five rows with 2 current, removing 2 and 3 gives r4, and removing 2,
        // 3 and 4 gives r0.
        if (currentGone) {
            expectedCurrent = model.empty() ? "r0" : model[0];
            for (int i = current + 1; i < n; ++i) {
                if (selected.count(i) == 0) {
                    expectedCurrent = Name(i);
                    break;
                }
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " rows, " +
                     std::to_string(selected.size()) + " selected");
        ASSERT_EQ(TkRemoveFiles(), 0);
        ASSERT_EQ(Titles(), model);
        ASSERT_EQ(Tracks(), Titles());
        // One notice for each run and not for each row keeps large removals cheap for the view.
        EXPECT_EQ(list_.TakeRowChanges(), static_cast<int>(RunCount(selected)))
            << "the view hears of each run once";
        if (!model.empty()) {
            EXPECT_EQ(CurrentName(), expectedCurrent);
        }
        EXPECT_EQ(Toolkit().markedIndex, (*playlist)->GetCurrentIndex());
        // Playback goes on when other rows are removed and ends only when the current track is
        // among them.
        EXPECT_EQ(Toolkit().playState, playing && !currentGone ? 1 : 0);
        for (const auto& row : list_.Rows())
            ASSERT_FALSE(row.selected) << "only selected rows were removed";
    }
}

TEST_F(ListOperations, MovingASelectionMatchesTheModelRunByRun)
{
    std::mt19937 rng(1220);
    auto playlist = TkGetPlaylist();
    for (int round = 0; round < 40; ++round) {
        TkNewPlaylist();
        const int n = 20 + static_cast<int>(rng() % 300);
        FillSynthetic(n);
        const bool shuffle = round % 2 == 1;
        const int current = static_cast<int>(rng() % static_cast<unsigned>(n));
        (*playlist)->SetShuffle(shuffle, current);
        (*playlist)->FindInOrder(current);
        Toolkit().markedIndex = current;
        list_.SetItemImage(current, kImagePlaying);
        std::set<int> selected = RandomRows(rng, n);
        // Moving needs at least one row, and the modulo by picked.size() below would otherwise
        // divide by zero.
        if (selected.empty())
            selected.insert(n / 2);
        const std::vector<int> picked(selected.begin(), selected.end());
        // Remembers the selection mark as a place within the selection, since that is what the
        // move must preserve.
        const int markAt = static_cast<int>(rng() % picked.size());
        list_.Select(selected);
        list_.SetSelectionMark(picked[static_cast<std::size_t>(markAt)], true);
        // May equal n, which means behind the last row.
        const int target = static_cast<int>(rng() % static_cast<unsigned>(n + 1));
        list_.TakeRowChanges();

        std::vector<std::string> rest;
        std::vector<std::string> block;
        // The selection is split at the target because a run that crosses it counts as two: rows 1
        // to 3 moved to 2 give one run before the target and one at or after it.
        std::set<int> atOrAfter;
        std::set<int> beforeTarget;
        for (int i = 0; i < n; ++i) {
            if (selected.count(i) == 0)
                rest.push_back(Name(i));
            else
                block.push_back(Name(i));
            if (selected.count(i) != 0)
                (i >= target ? atOrAfter : beforeTarget).insert(i);
        }
        // Rows taken out before the target shift it up. With target 5 and three selected rows
        // before it, the block starts at index 2 of the remaining rows.
        const int t = target - static_cast<int>(beforeTarget.size());
        std::vector<std::string> model(rest.begin(), rest.begin() + t);
        model.insert(model.end(), block.begin(), block.end());
        model.insert(model.end(), rest.begin() + t, rest.end());

        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " rows, " +
                     std::to_string(selected.size()) + " to " + std::to_string(target));
        ASSERT_EQ(TkMoveSelectedTo(target), 0);
        ASSERT_EQ(Titles(), model);
        ASSERT_EQ(Tracks(), Titles());
        // One change for each removed run on either side of the target, plus one for inserting the
        // block as a whole.
        EXPECT_EQ(list_.TakeRowChanges(),
                  static_cast<int>(RunCount(atOrAfter) + 1 + RunCount(beforeTarget)));
        // A move changes where the current track stands but never which one it is.
        EXPECT_EQ(CurrentName(), Name(current));
        EXPECT_EQ(Toolkit().markedIndex, (*playlist)->GetCurrentIndex());
        EXPECT_EQ(list_.GetSelectionMark(), t + markAt);
        const auto rows = list_.Rows();
        for (int i = 0; i < n; ++i) {
            const auto& row = rows[static_cast<std::size_t>(i)];
            ASSERT_EQ(row.selected, i >= t && i < t + static_cast<int>(block.size()))
                << "row " << i;
            ASSERT_EQ(row.image, i == Toolkit().markedIndex ? kImagePlaying : kImageNone)
                << "the mark travels with its row, row " << i;
        }
    }
}

TEST_F(ListOperations, ShuffledDropKeepsTheCurrentTrackAndMakesOnePermutation)
{
    TkAddFileList({Wav("a.wav"), Wav("b.wav"), Wav("c.wav"), Wav("d.wav"), Wav("e.wav")});
    ASSERT_TRUE(WritePlaylistFile(Path("more.ppl"), {[&] {
                                      TrackInfo t;
                                      t.path = Wav("listed.wav");
                                      t.sourceKind = 2;
                                      return t;
                                  }()}));
    auto playlist = TkGetPlaylist();
    (*playlist)->SetShuffle(true, 3);  // d.wav plays
    Toolkit().markedIndex = 3;
    view_.dropX = 5;
    view_.dropY = 12;  // lower half of row 0: in before row 1
    // The sorted order is more.ppl, x 2, x 10. Three rows go in at index 1, so d.wav moves from 3
    // to 6.
    TkDropFiles({Wav("x 2.wav"), Path("more.ppl"), Wav("x 10.wav")});
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a.wav", "listed.wav", "x 2.wav", "x 10.wav",
                                                  "b.wav", "c.wav", "d.wav", "e.wav"}));
    EXPECT_EQ(Tracks(), Titles());
    EXPECT_EQ(CurrentName(), "d.wav");
    EXPECT_EQ(Toolkit().markedIndex, 6);
    std::vector<std::int32_t> order = (*playlist)->PlayOrder();
    ASSERT_EQ(order.size(), 8u);
    EXPECT_EQ(order[0], 6) << "the playing track starts the new order";
    EXPECT_EQ((*playlist)->GetPosition(), 0);
    // Sorted for the comparison: if each index from 0 to 7 appears once, the order is a true
    // permutation, with no track lost or repeated.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// The player thread reports play states (marking rows) while the user's
// edits remove and move runs of rows.
class ListEditsConcurrency : public ListOperations {};

TEST_F(ListEditsConcurrency, PlayStateReportsDuringRunEdits)
{
    FillSynthetic(300);
    auto playlist = TkGetPlaylist();
    std::atomic<bool> done{false};
    std::atomic<int> reports{0};
    std::thread player([&] {
        for (int k = 0; !done; ++k) {
            // The edits may change the count right after it is read, so SetPosition can be given a
            // position that no longer exists.
            const std::int32_t n = (*playlist)->GetCount();
            (*playlist)->SetPosition(n > 0 ? k % n : 0);
            TkNotifyPlayState(k % 2 ? kPlayStatePause : kPlayStateLoading, 0);
            ++reports;
        }
    });
    std::mt19937 rng(15);
    for (int round = 0; round < 60; ++round) {
        // Read before a possible refill, which only adds rows, so a target from 0 to n stays
        // within the list.
        const int n = list_.GetItemCount();
        if (n < 60)
            FillSynthetic(200);
        list_.Select(RandomRows(rng, list_.GetItemCount()));
        if (round % 2 == 0)
            TkRemoveFiles();
        else
            TkMoveSelectedTo(static_cast<int>(rng() % static_cast<unsigned>(n + 1)));
        // This thread alone adds, removes and moves rows; the other one just marks them, so the
        // two lists can be compared between edits.
        ASSERT_EQ(Tracks(), Titles()) << "round " << round;
    }
    // Guarantees that the player thread has really reported before it is told to stop.
    while (reports < 10) {
        // The edits may all have run before the player got going.
        std::this_thread::yield();
    }
    done = true;
    player.join();
    // Once the edits are over, a report marks the current track's row.
    TkNotifyPlayState(kPlayStateLoading, 0);
    EXPECT_EQ(list_.GetItemImage((*playlist)->GetCurrentIndex()), kImagePlaying);
    EXPECT_EQ(Toolkit().markedIndex, (*playlist)->GetCurrentIndex());
}

// Uses no fixture, so TkInitialize has not run, and the other tests have terminated the toolkit in
// TearDown. Calls must answer -1 instead of touching state that does not exist.
TEST(ListOperationsUninitialised, CallsAnswerMinusOne)
{
    const std::int32_t widths[4] = {1, 2, 3, 4};
    TkTrackProperties p;
    EXPECT_EQ(TkOpenFiles(), -1);
    EXPECT_EQ(TkAddFiles(), -1);
    EXPECT_EQ(TkRemoveFiles(), -1);
    EXPECT_EQ(TkSavePlaylist(), -1);
    EXPECT_EQ(TkLoadPlaylist(), -1);
    EXPECT_EQ(TkNewPlaylist(), -1);
    EXPECT_EQ(TkSetupPlaylistView(0, 0, 1, 1, widths), -1);
    EXPECT_EQ(TkGetTrackProperties(false, &p), -1);
    EXPECT_EQ(TkAddFileList({u"/x.wav"}), -1);
    // Probing keeps its yes-or-no answer here too: 0 for not found, not -1.
    EXPECT_EQ(TkProbeDevice(u"File capture"), 0);
}

}  // namespace
}  // namespace velmar
