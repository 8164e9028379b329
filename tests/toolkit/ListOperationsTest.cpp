#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppErrorManager.h"
#include "core/EngineStrings.h"
#include "output/CDevNameInfo.h"
#include "platform/TextConvert.h"
#include "platform/WorkerThread.h"
#include "sources/PluginCtrl.h"
#include "sources/SimulatedCdDrive.h"
#include "support/FakeListControl.h"
#include "support/RecordingCallback.h"
#include "support/TestEnvironment.h"
#include "support/WavWriter.h"
#include "toolkit/FileDialogs.h"
#include "toolkit/ListOperations.h"
#include "toolkit/PlaylistCtrl.h"
#include "toolkit/PlaylistFile.h"
#include "toolkit/Toolkit.h"
#include "toolkit/ToolkitState.h"

namespace velmar {
namespace {

// A player thread that takes the messages and does nothing with them.
class IdlePlayer : public CWorkerThread {
protected:
    void OnUnmappedMessage(const Msg&) override {}
};

class Errors : public IAppErrorManager {
public:
    void ReportError(const std::u16string& text) override { texts.push_back(text); }
    std::vector<std::u16string> texts;
};

// Dialogs answered by the test; each request is kept.
class AnsweredDialogs : public ITkFileDialogs, public ITkPlaylistFileSetting {
public:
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

int kWindow;

class ListOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        TkTerminate();
        TkSetPlayerThreadFactory(nullptr);
        TkSetFileDialogs(nullptr);
        TkSetPlaylistFileSetting(nullptr);
        SetAppErrorManager(nullptr);
    }

    // A WAV of `seconds` whose name is also what the title column shows.
    std::u16string Wav(const std::string& name, std::uint32_t frames = 4410)
    {
        test::Bytes data(frames * 4, 3);
        test::WriteBytes(dir_ / name,
                         test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                                test::Chunk("data", data)})));
        return Path(name);
    }
    std::u16string Path(const std::string& name) { return Utf8ToUtf16((dir_ / name).string()); }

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
    ASSERT_EQ(TkAddFileList({Wav("Name 10.wav"), Path("gone.wav"), Wav("name 9.wav"),
                             Wav("name 1.wav"), Utf8ToUtf16(dir_.path().string())},
                            &added),
              0);
    EXPECT_EQ(added, 3);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"name 1.wav", "name 9.wav", "Name 10.wav"}));
    EXPECT_EQ(Tracks(), Titles());
    ASSERT_EQ(errors_.texts.size(), 2u);
    // The folder sorts first (a prefix of the others).
    EXPECT_EQ(errors_.texts[0],
              u"Can't open file (\"" + Utf8ToUtf16(dir_.path().string()) + u"\")");
    EXPECT_EQ(errors_.texts[1], u"Can't open file (\"" + Path("gone.wav") + u"\")");
    EXPECT_TRUE((*TkGetPlaylist())->IsModified());
    const auto rows = list_.Rows();
    EXPECT_EQ(rows[0].texts[3], u"0:00");
    EXPECT_EQ(rows[0].image, 0);
}

TEST_F(ListOperations, DroppedPlaylistGoesToTheDropPlaceInSortedOrder)
{
    TkAddFileList({Wav("a.wav"), Wav("b.wav"), Wav("c.wav")});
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
    TkDropFiles({Wav("m 10.wav"), Path("m 5.ppl"), Wav("m 1.wav")});
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a.wav", "m 1.wav", "listed", "m 10.wav", "b.wav",
                                                  "c.wav"}));
    // Upper half of row 1 and a point below the rows.
    view_.dropY = 21;
    TkDropFiles({Wav("x.wav")});
    EXPECT_EQ(Titles()[1], "x.wav");
    view_.dropY = 1000;
    TkDropFiles({Wav("z.wav")});
    EXPECT_EQ(Titles().back(), "z.wav");
    EXPECT_EQ(Tracks().size(), Titles().size());
}

TEST_F(ListOperations, RemoveAndMoveKeepRowsAndTracksTogether)
{
    for (int i = 0; i < 6; ++i)
        TkAddFileList({Wav(std::to_string(i) + ".wav")});
    list_.Select({1, 3});
    TkMoveSelectedTo(5);
    EXPECT_EQ(Titles(),
              (std::vector<std::string>{"0.wav", "2.wav", "4.wav", "1.wav", "3.wav", "5.wav"}));
    EXPECT_EQ(Tracks(),
              (std::vector<std::string>{"0.wav", "2.wav", "4.wav", "1.wav", "3.wav", "5.wav"}));
    const auto rows = list_.Rows();
    EXPECT_TRUE(rows[3].selected && rows[4].selected && !rows[0].selected);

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
    EXPECT_EQ(dialogs_.file, Path("saved.ppl"));
    EXPECT_EQ(dialogs_.requests.back().flags, 65550u);
    EXPECT_EQ(dialogs_.requests.back().title, u"Save playlist");

    EXPECT_EQ(TkNewPlaylist(), 0);
    EXPECT_TRUE(Titles().empty());
    EXPECT_EQ(dialogs_.file, u"");
    EXPECT_EQ(callback_.listChanges.back(), 2);

    EXPECT_EQ(TkLoadPlaylist(), 0);
    EXPECT_EQ(dialogs_.requests.back().flags, 6156u);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"one.wav", "two.wav"}));
    EXPECT_FALSE((*TkGetPlaylist())->IsModified());
    EXPECT_EQ(dialogs_.file, Path("saved.ppl"));

    // Cancelled save dialog.
    dialogs_.one.clear();
    EXPECT_EQ(TkSavePlaylist(), -3);
}

TEST_F(ListOperations, FailedSaveIsReportedAndKeepsTheListModified)
{
    TkAddFileList({Wav("one.wav")});
    dialogs_.one = Path("no such folder/list.ppl");
    dialogs_.file = u"before";
    EXPECT_EQ(TkSavePlaylist(), -3);
    ASSERT_EQ(errors_.texts.size(), 1u);
    EXPECT_EQ(errors_.texts[0], u"Can't save playlist (\"" + dialogs_.one + u"\")");
    EXPECT_TRUE((*TkGetPlaylist())->IsModified());
    EXPECT_EQ(dialogs_.file, u"before");
}

TEST_F(ListOperations, CdModeRefusesSaveAndAddWithoutADialog)
{
    Toolkit().cdMode = true;
    dialogs_.one = Path("x.ppl");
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
    EXPECT_EQ(dialogs_.requests.back().filter.substr(0, 15), u"All Music File|");

    TkTrackProperties p;
    EXPECT_EQ(TkGetTrackProperties(false, nullptr), -2);
    EXPECT_EQ(TkGetTrackProperties(true, &p), -3);
    list_.Select({0});
    ASSERT_EQ(TkGetTrackProperties(true, &p), 0);
    EXPECT_EQ(p.fileName, u"b.wav");
    EXPECT_EQ(p.typeName, u"WAVE");
    EXPECT_EQ(p.sampleRate, 44100u);
    EXPECT_EQ(p.bitsPerSample, 16u);
    EXPECT_EQ(p.seconds, 2.0);
}

TEST_F(ListOperations, SetupPlaylistViewMakesTheFourColumns)
{
    TkAddFileList({Wav("a.wav")});
    const std::int32_t widths[4] = {60, 110, 300, 71};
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
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    test::WriteBytes(dir_ / "junk.ppl", junk);
    std::int32_t added = 0;
    TkAddFileList({Path("junk.ppl"), Wav("after.wav")}, &added);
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
    auto disc = test::SimDisc::Audio({75 * 60, 75 * 3600 + 75});
    TkSetCdTransportFactory([disc] { return std::make_unique<test::CSimulatedCdDrive>(disc); });
    EXPECT_EQ(TkOpenAudioCD(u"/dev/sr0"), 0);
    EXPECT_TRUE(Toolkit().cdMode);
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
    TkSetCdTransportFactory(nullptr);
}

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
    EXPECT_EQ(TkProbeDevice(u"File capture"), 0);
}

}  // namespace
}  // namespace velmar
