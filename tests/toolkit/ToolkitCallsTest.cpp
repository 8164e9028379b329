/*
 * Exercises the toolkit's Tk calls from outside: what they answer, what they post to the player
 * thread and what they change in Toolkit(), the state they share. The fixture installs a factory
 * before TkInitialize runs, so commands land in a RecordingPlayer, which notes them on its own
 * thread for the test to compare. The view, list and callback are fakes handed over in params_.
 * Cases call Init themselves, since some look at the time before it, and TearDown ends the toolkit
 * while the fakes still exist. The last case does without fixture and factory.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/PlayerCommand.h"
#include "platform/CModule.h"
#include "platform/Clock.h"
#include "support/FakeListControl.h"
#include "support/RecordingCallback.h"
#include "toolkit/CPlayerThread.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/Toolkit.h"

namespace velmar {
namespace {

using Posted = PlayerCommand;

// Stands in for the player thread: records every command in posting order,
// without the filter, so the tests see exactly what the calls posted.
class RecordingPlayer : public CPlayerThread {
public:
    // Returns once count commands have arrived, or after five seconds with whatever is there, so a
    // missing command shows up as a failed comparison and not as a hang. The predicate also covers
    // commands recorded before the wait began.
    std::vector<Posted> WaitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return seen_.size() >= count; });
        return seen_;
    }
    // Waits a little so that nothing posted late goes unseen.
    std::vector<Posted> Settle()
    {
        // The sleep comes before the lock; holding the mutex meanwhile would keep OnCommand from
        // recording the very commands waited for.
        SleepMs(30);
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Starts a new phase in which WaitFor counts from zero again. Call it only after the earlier
    // commands have arrived, or a late one lands in the new phase.
    void Forget()
    {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

protected:
    void OnCommand(const PlayerCommand& command) override
    {
        std::lock_guard lock(mutex_);
        seen_.push_back(command);
        arrived_.notify_all();
    }

private:
    // Guards seen_, which the player's thread fills and the test's thread copies.
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Posted> seen_;
};

int kViewWindow;  // any address serves as the view's handle

class ToolkitCalls : public ::testing::Test {
protected:
    // The factory must be in place before TkInitialize, which asks it for a player. The lambda
    // keeps a reference in player_, so a test can still read the record after TkTerminate.
    void SetUp() override
    {
        TkSetPlayerThreadFactory(
            [this](std::shared_ptr<CPluginCtrl>, std::shared_ptr<CPlaylistCtrl>) {
                player_ = std::make_shared<RecordingPlayer>();
                return player_;
            });
        params_ = {&callback_, &list_, &view_, &kViewWindow};
    }
    // Terminates while the members behind params_ still exist; tests that have already terminated
    // rely on a second call doing no harm. Clearing the factory then drops a lambda that holds
    // this fixture's address.
    void TearDown() override
    {
        TkTerminate();
        TkSetPlayerThreadFactory(nullptr);
    }
    void Init()
    {
        ASSERT_EQ(TkInitialize(&params_), 0);
        ASSERT_TRUE(player_);
    }
    void AddTracks(int n)
    {
        for (int i = 0; i < n; ++i) {
            TrackInfo t;
            t.length = 75 * 61 + 30;  // 61.4 s
            (*TkGetPlaylist())->Append(t);
        }
        list_.SetRows(n);
    }
    // Passes false, so the new device is stored without a command to the player; the check for an
    // empty record in PlaybackCallsPostTheirMessages depends on that.
    void SetDevice(std::u16string name)
    {
        TkEngineSettings s;
        s.device = std::move(name);
        TkApplySettings(s, false);
    }

    test::RecordingCallback callback_;
    test::FakeListControl list_;
    test::FakePlaylistView view_;
    TkInitParams params_;
    // Stays null until the factory runs, which lets a test tell whether a player was made.
    std::shared_ptr<RecordingPlayer> player_;
};

TEST_F(ToolkitCalls, EveryCallBeforeInitialiseAnswersWithoutEffect)
{
    // The sevens and the point are marks: a refused call must leave its out parameters as they
    // were.
    std::uint32_t seconds = 7;
    std::int32_t count = 7;
    ListPoint point{1, 2};
    struct Case {
        const char* call;
        std::int32_t result;
        std::int32_t expected;
    };
    // The calls run here, while the array is being filled, in the order written. Being
    // uninitialised outranks a bad argument: TkSetRepeatMode(9) answers -1, though a mode out of
    // range gets -2 after initialisation. The yes-or-no queries answer 0 instead of an error code.
    const Case cases[] = {
        {"TkPlay", TkPlay(), -1},
        {"TkPlaySelected", TkPlaySelected(), -1},
        {"TkStop", TkStop(), -1},
        {"TkPause", TkPause(), -1},
        {"TkNext", TkNext(), -1},
        {"TkPrevious", TkPrevious(), -1},
        {"TkSetShuffle", TkSetShuffle(true), -1},
        {"TkSetRepeatMode", TkSetRepeatMode(1), -1},
        {"TkSetRepeatMode(9)", TkSetRepeatMode(9), -1},
        {"TkSeek", TkSeek(3), -1},
        {"TkPlayItem", TkPlayItem(0), -1},
        {"TkReopenDevice", TkReopenDevice(), -1},
        {"TkGetTotalSeconds", TkGetTotalSeconds(&seconds), -1},
        {"TkApplySettings", TkApplySettings(TkEngineSettings{u"dev"}, true), -1},
        {"TkGetSelectionForMenu", TkGetSelectionForMenu(&count, &point), -1},
        {"TkIsSupportedFile", TkIsSupportedFile(u"a.wav"), 0},
        {"TkIsPlaylistFile", TkIsPlaylistFile(u"a.ppl"), 0},
        {"TkHasSelection", TkHasSelection(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.call;
    EXPECT_EQ(seconds, 7u);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(point.x, 1);
    EXPECT_EQ(TkGetPlaylist(), nullptr);
    EXPECT_EQ(player_, nullptr) << "no player thread was made";
    TkTerminate();  // harmless
    // The refused TkApplySettings above passed a device name; nothing of it may have been kept.
    EXPECT_TRUE(Toolkit().EngineSettings().device.empty());
}

TEST_F(ToolkitCalls, InitialiseChecksItsRecord)
{
    EXPECT_EQ(TkInitialize(nullptr), -2);
    // Each record lacks a different one of the four pointers, so a check left out for one of them
    // shows.
    const TkInitParams missing[] = {
        {nullptr, &list_, &view_, &kViewWindow},
        {&callback_, nullptr, &view_, &kViewWindow},
        {&callback_, &list_, nullptr, &kViewWindow},
        {&callback_, &list_, &view_, nullptr},
    };
    for (const TkInitParams& p : missing)
        EXPECT_EQ(TkInitialize(&p), -2);
    EXPECT_EQ(TkStop(), -1) << "still not initialised";

    Init();
    std::shared_ptr<CPlaylistCtrl> list = TkGetPlaylist();
    auto first = player_;
    EXPECT_EQ(TkInitialize(&params_), -5);
    EXPECT_EQ(TkGetPlaylist(), list) << "a second call changes nothing";
    EXPECT_EQ(player_, first);
}

TEST_F(ToolkitCalls, AFailedPlayerThreadAnswersThreeButInitialises)
{
    // Replaces the factory from SetUp, so TkInitialize gets no thread and player_ stays null.
    TkSetPlayerThreadFactory(
        [](std::shared_ptr<CPluginCtrl>, std::shared_ptr<CPlaylistCtrl>) { return nullptr; });
    EXPECT_EQ(TkInitialize(&params_), -3);
    EXPECT_EQ(TkStop(), 0) << "initialised even so; the post goes nowhere";
    EXPECT_NE(TkGetPlaylist(), nullptr);
    TkTerminate();
    EXPECT_EQ(TkStop(), -1);
}

TEST_F(ToolkitCalls, PlaybackCallsPostTheirMessages)
{
    Init();
    EXPECT_EQ(TkPlay(), -3) << "no device and no tracks";
    SetDevice(u"File capture");
    EXPECT_EQ(TkPlay(), -3) << "no tracks";
    EXPECT_EQ(TkPlaySelected(), -3);
    AddTracks(5);
    SetDevice(u"");
    // With tracks present, an empty device alone is enough to refuse, so the two conditions are
    // tested apart.
    EXPECT_EQ(TkPlay(), -3) << "no device";
    SetDevice(u"File capture");
    EXPECT_EQ(TkPause(), -3) << "nothing plays";
    EXPECT_EQ(TkPlaySelected(), 0) << "nothing selected: nothing posted";
    EXPECT_EQ(TkSetRepeatMode(3), -2);
    // There is nothing to wait for when no command should come, hence Settle. The refused calls,
    // the empty selection and the SetDevice calls must all have stayed silent.
    EXPECT_TRUE(player_->Settle().empty());

    (*TkGetPlaylist())->SetPosition(2);
    // Selection and position differ, so the two play calls can be told apart: TkPlay takes
    // position 2, TkPlaySelected the first selected row, 3.
    list_.Select({3, 4});
    EXPECT_EQ(TkPlay(), 0);
    EXPECT_EQ(TkPlaySelected(), 0);
    EXPECT_EQ(TkStop(), 0);
    EXPECT_EQ(TkNext(), 0);
    EXPECT_EQ(TkPrevious(), 0);
    EXPECT_EQ(TkSeek(42), 0);
    EXPECT_EQ(TkSetShuffle(true), 0);
    EXPECT_EQ(TkSetRepeatMode(2), 0);
    EXPECT_EQ(TkReopenDevice(), 0);
    EXPECT_EQ(TkApplySettings(TkEngineSettings{u"File capture"}, true), 0);
    EXPECT_EQ(TkApplySettings(TkEngineSettings{u"File capture"}, false), 0);
    // Eleven calls give ten commands. TkReopenDevice and TkApplySettings with true each post
    // OutputSettingsChanged; TkApplySettings with false posts nothing.
    const std::vector<Posted> expected = {
        cmd::PlayTrack{2, true, false},
        cmd::PlayTrack{3, true, true},
        cmd::Stop{cmd::StopBy::User},
        cmd::Next{true},
        cmd::Previous{true},
        cmd::Seek{42},
        cmd::SetShuffle{true},
        cmd::SetRepeatMode{2},
        cmd::OutputSettingsChanged{},
        cmd::OutputSettingsChanged{},
    };
    // WaitFor makes sure the ten are there, and Settle then gives an eleventh time to show up.
    player_->WaitFor(expected.size());
    EXPECT_EQ(player_->Settle(), expected);
    // RecordingPlayer does not act on commands, so these values were set by the calls themselves.
    EXPECT_TRUE(Toolkit().shuffle);
    EXPECT_EQ(Toolkit().repeatMode, 2u);

    player_->Forget();
    TkNotifyPlayState(kPlayStatePause, 0);
    EXPECT_EQ(TkPause(), 0) << "paused: pause toggles";
    EXPECT_EQ(player_->WaitFor(1), (std::vector<Posted>{cmd::Pause{}}));
}

TEST_F(ToolkitCalls, TerminatePostsStopThenQuitAndWaits)
{
    Init();
    auto player = player_;
    TkTerminate();
    EXPECT_TRUE(player->HasEnded()) << "the quit ended the thread";
    // The quit ends the thread without reaching OnCommand, so the record holds the stop alone and
    // HasEnded stands for the quit.
    EXPECT_EQ(player->Settle(), (std::vector<Posted>{cmd::Stop{cmd::StopBy::Shutdown}}));
    EXPECT_EQ(TkGetPlaylist(), nullptr);
    EXPECT_EQ(Toolkit().markedIndex, -1);
    EXPECT_EQ(TkPlay(), -1);
}

TEST_F(ToolkitCalls, NotificationUpdatesMirrorsAndMarks)
{
    Init();
    AddTracks(4);
    (*TkGetPlaylist())->SetPosition(2);
    struct Case {
        std::int32_t kind;
        std::intptr_t data;
        std::int32_t playState;
        std::vector<int> images;
    };
    const Case cases[] = {
        {kPlayStatePause, 0, 2, {0, 0, 2, 0}},
        {kPlayStatePause, 1, 1, {0, 0, 1, 0}},  // resumed: playing again
        {kPlayStateLoading, 40, 1, {0, 0, 1, 0}},
        {kPlayStateStopped, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Toolkit().markedIndex = 0;  // the mark was on row 0 before this report
        list_.SetItemImage(0, kImagePlaying);
        // Drops the redraws caused by the setup, so that those taken below belong to the report
        // alone.
        list_.TakeRedraws();
        TkNotifyPlayState(c.kind, c.data);
        EXPECT_EQ(Toolkit().playState, c.playState) << "kind " << c.kind << " data " << c.data;
        EXPECT_EQ(Toolkit().markedIndex, 2);
        EXPECT_EQ(list_.Images(), c.images) << "kind " << c.kind;
        // Row 0 must be redrawn because its image is cleared. Row 2 may be but need not: from the
        // second case to the third it keeps image 1.
        std::vector<int> redraws = list_.TakeRedraws();
        EXPECT_NE(std::find(redraws.begin(), redraws.end(), 0), redraws.end())
            << "the row that lost its mark is redrawn";
        for (int row : redraws)
            EXPECT_TRUE(row == 0 || row == 2) << "row " << row << " has no mark to change";
    }
    // What data means depends on the kind: 0 or 1 for a pause, here a pointer carried as an
    // integer. Of the record, 61 reaches playingSeconds and 2 the callback's index.
    auto* info = new PlayingInfo{61, 2, 1};
    TkNotifyPlayState(kPlayStatePlaying, reinterpret_cast<std::intptr_t>(info));
    EXPECT_EQ(Toolkit().playState, 1);
    EXPECT_EQ(Toolkit().playingSeconds, 61u);
    ASSERT_EQ(callback_.playing.size(), 1u);
    EXPECT_EQ(callback_.playing[0].index, 2);
    EXPECT_EQ(list_.Images(), (std::vector<int>{0, 0, 0, 0}))
        << "kind 1 leaves the mark to the view";
    // Four cases and the playing report make five: each report is passed on to the callback, in
    // order.
    ASSERT_EQ(callback_.states.size(), 5u);
    EXPECT_EQ(callback_.states[3].kind, kPlayStateStopped);

    // The player moves on: the old row loses its mark, the new one gets it,
    // and no other row is touched.
    TkNotifyPlayState(kPlayStateLoading, 0);
    list_.SetItemImage(1, kImagePaused);  // a mark the toolkit did not set
    list_.TakeRedraws();
    (*TkGetPlaylist())->SetPosition(3);
    TkNotifyPlayState(kPlayStatePause, 0);
    EXPECT_EQ(Toolkit().markedIndex, 3);
    // Row 2 loses its mark and row 3 gets the paused image, 2. Row 1 keeps its foreign mark, since
    // a report clears the row in markedIndex and not every marked one.
    EXPECT_EQ(list_.Images(), (std::vector<int>{0, 2, 0, 2}));
    EXPECT_EQ(list_.TakeRedraws(), (std::vector<int>{2, 3}));
}

TEST_F(ToolkitCalls, PlayItemMovesTheMarkAndForcesTheTrack)
{
    Init();
    AddTracks(5);
    SetDevice(u"");  // PlayItem does not look at the device
    (*TkGetPlaylist())->SetPosition(1);
    // Position and mark are on different rows, 1 and 3, and both must end up clear. Row 1 is
    // cleared although markedIndex does not name it, unlike after a state report.
    Toolkit().markedIndex = 3;
    list_.SetItemImage(3, kImagePaused);
    list_.SetItemImage(1, kImagePlaying);
    EXPECT_EQ(TkPlayItem(4), 0);
    EXPECT_EQ(list_.Images(), (std::vector<int>{0, 0, 0, 0, 1}));
    EXPECT_EQ(Toolkit().markedIndex, 4);
    EXPECT_EQ(player_->WaitFor(1), (std::vector<Posted>{cmd::PlayTrack{4, true, true}}));
}

TEST_F(ToolkitCalls, QueriesAndExtensionTests)
{
    Init();
    std::uint32_t seconds = 0;
    EXPECT_EQ(TkGetTotalSeconds(nullptr), -2);
    EXPECT_EQ(TkGetTotalSeconds(&seconds), 0);
    EXPECT_EQ(seconds, 0u);
    AddTracks(3);
    EXPECT_EQ(TkGetTotalSeconds(&seconds), 0);
    // Each track's 4605 frames, at 75 a second, are cut to 61 seconds before adding. Summing the
    // frames first would give 13815 / 75, so 184.
    EXPECT_EQ(seconds, 183u) << "61 whole seconds each";

    struct Ext {
        const char16_t* path;
        int playable;
        int playlist;
    };
    // Case is ignored and only what follows the last dot of the file name counts: a dot in a
    // folder name does not, nor does a bare "wav", and a trailing dot leaves an empty extension. A
    // name that is nothing but ".wav" is accepted, where std::filesystem's extension() would
    // return an empty one.
    for (Ext e : {Ext{u"/music/a.wav", 1, 0}, Ext{u"/music/A.MP3", 1, 0}, Ext{u"x.Cue", 1, 0},
                  Ext{u"list.PPL", 0, 1}, Ext{u"song.xyz", 0, 0}, Ext{u"wav", 0, 0},
                  Ext{u"/dir.wav/file", 0, 0}, Ext{u"/music/.wav", 1, 0}, Ext{u"a.wav.", 0, 0}}) {
        EXPECT_EQ(TkIsSupportedFile(e.path), e.playable) << std::string(e.path, e.path + 1);
        EXPECT_EQ(TkIsPlaylistFile(e.path), e.playlist);
    }

    EXPECT_EQ(TkHasSelection(), 0);
    list_.Select({0, 2});
    EXPECT_EQ(TkHasSelection(), 1);
    std::int32_t count = 0;
    ListPoint point{5, 6};
    EXPECT_EQ(TkGetSelectionForMenu(nullptr, &point), -2);
    // The point is changed in place, shifted by 100 and 200: 5 becomes 105, 6 becomes 206. The
    // refused call before must not have shifted it already, or x would end at 205.
    EXPECT_EQ(TkGetSelectionForMenu(&count, &point), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(point.x, 105);
    EXPECT_EQ(point.y, 206);
}

// Whether any file of the program's plug-in folder is mapped into this process.
bool PluginFolderMapped()
{
    // The closing slash keeps a neighbouring folder whose name merely begins with "Plugin" from
    // matching.
    const std::string folder = (ModuleFolder() / "Plugin").string() + "/";
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(folder) != std::string::npos)
            return true;
    }
    return false;
}

// The maps cover the whole process, so a plug-in that an earlier test loaded and left mapped would
// count here too.
TEST_F(ToolkitCalls, StartingAndBuiltInTypesMapNoPlugIn)
{
    Init();
    EXPECT_FALSE(PluginFolderMapped()) << "after initialisation";
    for (const char16_t* path : {u"/music/a.wav", u"/music/b.MP3", u"/music/c.cue"})
        EXPECT_EQ(TkIsSupportedFile(path), 1);
    EXPECT_EQ(TkIsPlaylistFile(u"/music/list.ppl"), 1);
    EXPECT_FALSE(PluginFolderMapped()) << "after built-in types";
}

// Uses no fixture, so no factory stands between TkInitialize and the player thread it makes
// itself. The toolkit is given pointers to the locals, so TkTerminate has to run before they go
// out of scope.
TEST(ToolkitPlayerThread, RealPlayerThreadStartsAndEndsThroughItsFilter)
{
    test::RecordingCallback callback;
    test::FakeListControl list;
    test::FakePlaylistView view;
    TkInitParams params{&callback, &list, &view, &kViewWindow};
    ASSERT_EQ(TkInitialize(&params), 0);
    TkNext();
    TkSeek(3);
    const std::uint32_t start = GetTickCount();
    TkTerminate();
    EXPECT_LT(TicksSince(start, GetTickCount()), 5000u) << "stop and quit end the thread";
    EXPECT_EQ(TkPlay(), -1);
}

}  // namespace
}  // namespace velmar
