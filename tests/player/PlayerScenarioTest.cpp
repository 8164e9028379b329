/*
 * Drives the player through its public calls, and in two tests through commands posted straight to
 * its thread, then checks what came out on four sides: the callback reports, the device log, the
 * captured signal and the play state. The calls return before the player has acted, so tests wait
 * for a report or a log line before they judge the result. Where something must not happen, they
 * give it a fixed time to happen first. Reports add up over a test, so later waits count from the
 * start of the test unless the lists are cleared.
 */
#include <algorithm>
#include <set>

#include "core/PlayerCommand.h"
#include "platform/Clock.h"
#include "player/PlayerFixture.h"

namespace velmar::test {
namespace {

// Track lengths are given in frames, so 10 * kRate is a track of 10 seconds.
constexpr std::uint64_t kRate = 44100;

// The reports after the first n of them.
std::vector<RecordingCallback::State> After(const std::vector<RecordingCallback::State>& all,
                                            std::size_t n)
{
    // The clamp keeps the start inside the list: with 3 reports and n = 5 the result is empty.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
}

TEST_F(PlayerTest, SeekWhilePausedStaysPausedAndResumesFromThere)
{
    AddSignalTracks({10 * kRate});
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForPlaying(1));
    SleepMs(100);
    ASSERT_EQ(TkPause(), 0);
    ASSERT_TRUE(WaitUntil([&] { return CountStates(kPlayStatePause) >= 1; }));
    ASSERT_TRUE(WaitForRuns(1)) << "pausing stops the driver";
    // Counting the reports before the seek makes the first later one the answer to the seek or to
    // the second pause. A seek that resumed playback or reported a stop would be found there.
    const std::size_t seen = States().size();
    ASSERT_EQ(TkSeek(5), 0);
    // Nothing is reported for a seek that behaves, so there is no event to wait for.
    SleepMs(600);
    EXPECT_EQ(Toolkit().playState.load(), 2) << "still paused after the seek";
    EXPECT_EQ(LogLines("start").size(), 1u) << "the seek does not start the driver";
    ASSERT_EQ(TkPause(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(2));
    const auto later = After(States(), seen);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later[0].kind, kPlayStatePause);
    EXPECT_EQ(later[0].data, 1) << "the second pause resumes";

    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 2u);
    // The resumed run may begin with silence of any length, so the comparison starts at its first
    // sound. Second 5 is signal frame 220500, and another 220500 frames are left to the end.
    const std::uint64_t at = LeadingSilence(files[1]);
    EXPECT_EQ(MatchSignal(files[1], at, 5 * kRate, 5 * kRate), 5 * kRate)
        << "after the resume the capture goes on from 5 s to the end";
}

TEST_F(PlayerTest, PlayOnThePausedTrackResumesUnlessForced)
{
    AddSignalTracks({8 * kRate});
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForPlaying(1));
    SleepMs(100);
    ASSERT_EQ(TkPause(), 0);
    ASSERT_TRUE(WaitForRuns(1));
    const std::uint64_t pausedAfter = Captures()[0].Frames();

    ASSERT_EQ(TkPlay(), 0);  // no force: resume in place
    ASSERT_TRUE(WaitUntil([&] { return LogLines("start").size() >= 2; }));
    SleepMs(100);
    ASSERT_EQ(TkPause(), 0);
    ASSERT_TRUE(WaitForRuns(2));
    EXPECT_EQ(CountStates(kPlayStatePlaying), 1) << "resuming is not a new start";
    std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 2u);
    const CaptureFile& first = files[0];
    // The lead-in is not part of the track, so it is taken off to get the number of signal frames
    // the first run holds.
    const std::uint64_t played = first.Frames() - LeadingSilence(first);
    // The resumed run goes on where the first one stopped: its first sound is
    // the signal shortly after the paused place (what the device had taken).
    const std::uint64_t at = LeadingSilence(files[1]);
    std::int32_t firstSample = files[1].Sample(at, 0);
    std::uint64_t found = 0;
    bool matched = false;
    // The exact frame of the resume is not fixed, so up to 2 seconds of the signal from the paused
    // place are tried. A match needs 2000 frames in a row, which rules out a chance hit on a few
    // equal samples.
    for (std::uint64_t f = played; f < played + 2 * kRate && !matched; ++f) {
        if (MatchSignal(files[1], at, f, 2000) == 2000) {
            found = f;
            matched = true;
        }
    }
    EXPECT_TRUE(matched) << "no continuation found; first sample " << firstSample << " after "
                         << pausedAfter;
    EXPECT_GE(found, played);

    // The track is paused again at this point, the same state from which the plain play resumed.
    // The only difference is the call, and this one must give a second playing report and a third
    // device run.
    ASSERT_EQ(TkPlayItem(0), 0);  // forced: from the start
    ASSERT_TRUE(WaitForPlaying(2));
    ASSERT_TRUE(WaitUntil([&] { return LogLines("start").size() >= 3; }));
    SleepMs(200);
    ASSERT_EQ(TkStop(), 0);
    ASSERT_TRUE(WaitForRuns(3));
    files = Captures();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(LeadingSilence(files[2]), 4410u) << "a forced play starts afresh with its lead-in";
    EXPECT_EQ(MatchSignal(files[2], 4410, 0, 1000), 1000u);
}

// Each round joins the last one: one run of the device, the track again and
// again without a gap, nothing of the next track.
TEST_F(PlayerTest, RepeatTitlePlaysTheSameTrackAgainWithoutARestart)
{
    // The second track carries the signal on from frame 22050. If the player moved on to it, both
    // the reported index and the captured samples would differ.
    AddSignalTracks({kRate / 2, kRate / 2});
    ASSERT_EQ(TkSetRepeatMode(1), 0);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForPlaying(3));
    ASSERT_EQ(TkStop(), 0);
    ASSERT_TRUE(WaitForStops(1));
    for (const PlayingInfo& p : Playing())
        EXPECT_EQ(p.index, 0) << "only the first track, again and again";
    ASSERT_TRUE(WaitForRuns(1));
    const std::vector<CaptureFile> files = Captures();
    ASSERT_EQ(files.size(), 1u) << "the rounds join";
    EXPECT_EQ(LogLines("start").size(), 1u);
    const CaptureFile& file = files[0];
    EXPECT_EQ(LeadingSilence(file), 4410u) << "one lead-in, at the start only";
    // The third round was reported, so two have played whole.
    for (std::uint64_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Round 0 is expected at frame 4410, right behind the lead-in of 0.1 s, and round 1 at
        // 4410 + 22050 = 26460.
        EXPECT_EQ(MatchSignal(file, 4410 + round * (kRate / 2), 0, kRate / 2), kRate / 2)
            << "from its start, right after the round before";
    }
}

TEST_F(PlayerTest, ShuffleEndOfOrderStopsOrGoesOn)
{
    AddSignalTracks({8000, 8000, 8000});
    ASSERT_EQ(TkSetShuffle(true), 0);
    // The player makes the new order; play then starts at its first place.
    ASSERT_TRUE(WaitUntil([] { return (*TkGetPlaylist())->GetShuffle(); }));
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForStops(1)) << "repeat 0: the end of the order stops";
    std::set<std::int32_t> played;
    for (const PlayingInfo& p : Playing())
        played.insert(p.index);
    // The set shows that no track was left out, and the count of three reports below shows that
    // none came twice.
    EXPECT_EQ(played, (std::set<std::int32_t>{0, 1, 2})) << "every track once";
    EXPECT_EQ(Playing().size(), 3u);
    EXPECT_EQ((*TkGetPlaylist())->GetPosition(), 0);

    ASSERT_EQ(TkSetRepeatMode(2), 0);
    ASSERT_EQ(TkPlay(), 0);
    // The first three reports belong to the run before. Seven more take two full orders of three
    // and the first track of another, so the end of an order is passed twice.
    ASSERT_TRUE(WaitForPlaying(3 + 7)) << "repeat 2: a new order and on";
    ASSERT_EQ(TkStop(), 0);
    ASSERT_TRUE(WaitForStops(2));
}

TEST_F(PlayerTest, PreviousOnTheFirstTrack)
{
    struct Case {
        std::uint32_t repeat;
        bool stops;
    };
    for (Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(c.repeat);
        // A new player for each case drops the playlist, position and repeat mode of the case
        // before. The callback object belongs to the fixture and keeps its records, so these are
        // cleared by hand, under the lock that its reports also use.
        TkTerminate();
        ASSERT_EQ(TkInitialize(&params_), 0);
        Apply(false);
        {
            std::lock_guard lock(callback_.mutex_);
            callback_.states.clear();
            callback_.playing.clear();
        }
        AddSignalTracks({10 * kRate, 10 * kRate, 10 * kRate});
        ASSERT_EQ(TkSetRepeatMode(c.repeat), 0);
        ASSERT_EQ(TkPlay(), 0);
        ASSERT_TRUE(WaitForPlaying(1));
        ASSERT_EQ(TkPrevious(), 0);
        if (c.stops) {
            ASSERT_TRUE(WaitForStops(1));
            EXPECT_EQ(Playing().size(), 1u);
        } else {
            // Repeat mode 1 wraps here just like mode 2: repeating a title governs what follows at
            // its end, not an explicit step back.
            ASSERT_TRUE(WaitForPlaying(2));
            EXPECT_EQ(Playing().back().index, 2) << "wraps to the last track";
            ASSERT_EQ(TkStop(), 0);
            ASSERT_TRUE(WaitForStops(1));
        }
    }
}

TEST_F(PlayerTest, OnlyUnplayableTracksAreEachTriedOnceThenStop)
{
    for (const char* name : {"gone1.wav", "gone2.wav", "gone3.wav"})
        Add(dir_ / name);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitUntil([&] { return reports_.Errors().size() >= 3; }));
    ASSERT_TRUE(WaitUntil([&] { return Toolkit().playState.load() == 0; }));
    // The wait above is content with three errors. This pause gives a second round through the
    // list the time to report a fourth.
    SleepMs(500);
    const std::vector<std::u16string> errors = reports_.Errors();
    ASSERT_EQ(errors.size(), 3u) << "one report per track, no second round";
    for (int i = 0; i < 3; ++i) {
        const std::string text = Utf16ToUtf8(errors[i]);
        // A search from the back that is limited to position 0 finds the text only as a prefix.
        // The number in the file name then ties each report to its place in the list.
        EXPECT_EQ(text.rfind("Can't open file (\"", 0), 0u) << text;
        EXPECT_NE(text.find("gone" + std::to_string(i + 1) + ".wav"), std::string::npos) << text;
    }
    EXPECT_TRUE(Playing().empty());
    EXPECT_TRUE(ListCaptureFiles(CaptureFolder()).empty()) << "the device never started";
}

TEST_F(PlayerTest, OutputSettingsChangeDuringPlaybackKeepsPlaying)
{
    AddSignalTracks({6 * kRate});
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForPlaying(1));
    SleepMs(100);
    Apply(true);
    // The first "open" line comes from the start of playback, so the second shows that the new
    // settings reached the device.
    ASSERT_TRUE(WaitUntil([&] { return LogLines("open").size() >= 2; }))
        << "the device was reopened";
    EXPECT_EQ(CountStates(kPlayStateStopped), 0) << "no stop";
    EXPECT_EQ(Toolkit().playState.load(), 1);
    ASSERT_EQ(TkStop(), 0);
    ASSERT_TRUE(WaitForStops(1));
}

TEST_F(PlayerTest, BurstsOfNextMoveOneTrackEachAndStopWins)
{
    std::vector<std::uint64_t> lengths(25, 3 * kRate);
    AddSignalTracks(lengths);
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForPlaying(1));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(TkNext(), 0);
    // Tracks passed on the way need not be reported as playing, so only the last report counts:
    // twenty steps from index 0 lead to 20. The pause that follows would reveal a step too many.
    ASSERT_TRUE(WaitUntil([&] { return !Playing().empty() && Playing().back().index == 20; }))
        << "each next moves one track";
    SleepMs(300);
    EXPECT_EQ(Playing().back().index, 20);

    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(TkNext(), 0);
    ASSERT_EQ(TkStop(), 0);
    ASSERT_TRUE(WaitForStops(1));
    // How many of the ten steps took effect before the stop is left open. The number of reports is
    // therefore taken after the stop, and it must not grow from then on.
    const std::size_t starts = Playing().size();
    SleepMs(500);
    EXPECT_EQ(Playing().size(), starts) << "nothing plays after the stop";
    EXPECT_EQ(Toolkit().playState.load(), 0);
}

TEST_F(PlayerTest, PostsOfAStoppedPlaybackStartNothing)
{
    AddSignalTracks({10 * kRate, 10 * kRate, 10 * kRate});
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitUntil([&] { return LogLines("start").size() == 1; }));
    ASSERT_EQ(TkStop(), 0);
    ASSERT_TRUE(WaitForStops(1));
    ASSERT_TRUE(WaitForRuns(1));
    // What a reader or the renderer of that playback (the player's first,
    // generation 1) would post had it been late: a read error's skip, the
    // track ends of a join and of a stop.
    const PlayerCommand late[] = {
        cmd::Next{false, 1},
        cmd::Previous{false, 1},
        cmd::TrackEnded{false, true, 1},
        cmd::TrackEnded{true, true, 1},
    };
    for (const PlayerCommand& c : late)
        ASSERT_TRUE(TkPostToPlayer(c));
    // This wait is expected to run out, so a passing test spends the full 1500 ms here. One
    // playing report and one device start belong to the real playback, hence the comparisons with
    // more than one.
    const bool started =
        WaitUntil([&] { return Playing().size() > 1 || LogLines("start").size() > 1; }, 1500);
    EXPECT_FALSE(started) << "a late post started playback after the stop";
    EXPECT_EQ(Toolkit().playState.load(), 0);
}

TEST_F(PlayerTest, TheListEndsOnceAfterTheLastSampleNotAtASkippedTrack)
{
    UseUnpacedCapture();
    constexpr std::uint64_t kFrames = kRate / 2;
    WriteSignalWav(dir_ / "first.wav", 0, kFrames);
    WriteSignalWav(dir_ / "last.wav", kFrames, kFrames);
    Add(dir_ / "first.wav");
    Add(dir_ / "gone.wav");  // refused when its turn comes: skipped, no end
    Add(dir_ / "last.wav");
    std::size_t startsAtEnd = 0;
    std::size_t stopsAtEnd = 0;
    {
        std::lock_guard lock(callback_.mutex_);
        // The log is counted inside the callback, at the moment the end is reported. Counting
        // after the wait would also accept a device run that stopped only later.
        callback_.onListEnded = [&] {
            startsAtEnd = LogLines("start").size();
            stopsAtEnd = LogLines("stop").size();
        };
    }
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForListEnds(1));
    // The end comes after the last report: the stop of the last track.
    const std::vector<RecordingCallback::State> states = States();
    const std::vector<std::size_t> ends = ListEnds();
    ASSERT_EQ(ends.size(), 1u);
    // An entry of ListEnds is the number of state reports recorded when the end came. Being equal
    // to the final count means that no report followed it.
    EXPECT_EQ(ends[0], states.size());
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().kind, kPlayStateStopped);
    // The missing file in the middle gets no playing report, so the indexes go from 0 straight to
    // 2.
    ASSERT_EQ(Playing().size(), 2u);
    EXPECT_EQ(Playing()[0].index, 0);
    EXPECT_EQ(Playing()[1].index, 2);
    EXPECT_GE(startsAtEnd, 1u);
    EXPECT_EQ(stopsAtEnd, startsAtEnd) << "every device run had stopped when the end came";
    // Both playable tracks are in the captures, whole.
    int firstFound = 0;
    int lastFound = 0;
    // Each capture is compared with both tracks at its first sound only. A count of one for each
    // therefore means that each opens a device run of its own and is there in full, once.
    for (const CaptureFile& file : Captures()) {
        const std::uint64_t at = LeadingSilence(file);
        firstFound += MatchSignal(file, at, 0, kFrames) == kFrames ? 1 : 0;
        lastFound += MatchSignal(file, at, kFrames, kFrames) == kFrames ? 1 : 0;
    }
    EXPECT_EQ(firstFound, 1);
    EXPECT_EQ(lastFound, 1);
    EXPECT_EQ(Toolkit().playState.load(), 0);
}

TEST_F(PlayerTest, AStopAskedForIsNoEndOfTheList)
{
    // A minute is far longer than the test needs to stop it, so the first track cannot reach its
    // end and report one of its own.
    AddSignalTracks({60 * kRate, kRate / 4});
    ASSERT_EQ(TkPlay(), 0);
    ASSERT_TRUE(WaitForPlaying(1));
    ASSERT_EQ(TkStop(), 0);
    ASSERT_TRUE(WaitForStops(1));
    // A run to the end afterwards reports exactly one end: its own.
    UseUnpacedCapture();
    ASSERT_EQ(TkPlayItem(1), 0);
    ASSERT_TRUE(WaitForListEnds(1));
    ASSERT_TRUE(WaitForStops(2));
    // The list of ends was not cleared after the first stop, so a single entry shows that the stop
    // itself added none.
    EXPECT_EQ(ListEnds().size(), 1u);
    EXPECT_EQ(ListEnds()[0], States().size());
}

TEST_F(PlayerTest, AHelpersStopEndsOnlyItsOwnPlayback)
{
    struct Case {
        cmd::StopBy by;
        std::uint32_t generation;  // the first playback of a player is its generation 1
        bool ends;
    };
    // Each sender is tried with an outdated and with the current generation. The expected result
    // follows the generation alone, whoever sends the stop.
    const Case cases[] = {
        {cmd::StopBy::Renderer, 0, false}, {cmd::StopBy::Renderer, 1, true},
        {cmd::StopBy::Reader, 0, false},   {cmd::StopBy::Reader, 1, true},
        {cmd::StopBy::Player, 0, false},   {cmd::StopBy::Player, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.by) << " generation " << c.generation);
        // Generations count from 1 in a new player, so the restart is what makes the numbers in
        // the table hold for each case.
        TkTerminate();
        ASSERT_EQ(TkInitialize(&params_), 0);
        Apply(false);
        {
            std::lock_guard lock(callback_.mutex_);
            callback_.states.clear();
            callback_.playing.clear();
            callback_.listEnds.clear();
        }
        // Long enough that the track is still playing when it is paused.
        AddSignalTracks({60 * kRate, 60 * kRate});
        ASSERT_EQ(TkPlay(), 0);
        ASSERT_TRUE(WaitForPlaying(1));
        // Paused, nothing ends by itself; the stop is handled before the
        // resume, which answers with a resume when playback is still there
        // and with a stop when it is not.
        ASSERT_EQ(TkPause(), 0);
        ASSERT_TRUE(WaitUntil([&] { return CountStates(kPlayStatePause) >= 1; }));
        // Posted directly, as a helper would do it, and ahead of the resume in the player's queue.
        ASSERT_TRUE(TkPostToPlayer(cmd::Stop{c.by, c.generation}));
        // A stop that ends the playback may land before the resume is asked
        // for (a busy machine): the resume is then refused, as nothing plays.
        const std::int32_t resumed = TkPause();
        if (c.ends) {
            ASSERT_TRUE(resumed == kTkOk || resumed == kTkNotPossible) << resumed;
        } else {
            ASSERT_EQ(resumed, kTkOk);
        }
        // A resume asked for after the end answers with a stop of its own.
        const int stops = resumed == kTkOk ? 2 : 1;
        ASSERT_TRUE(WaitUntil([&] {
            return CountStates(kPlayStatePause) >= 2 || CountStates(kPlayStateStopped) >= stops;
        }));
        if (c.ends) {
            ASSERT_TRUE(WaitForListEnds(1));
        }
        const std::vector<RecordingCallback::State> states = States();
        if (c.ends) {
            // The single pause report is the one from before the stop, so the resume did not bring
            // playback back. Unlike a stop asked for with TkStop, a helper's stop also counts as
            // an end of the list.
            EXPECT_EQ(CountStates(kPlayStatePause), 1);
            EXPECT_EQ(ListEnds().size(), 1u);
            EXPECT_EQ(Toolkit().playState.load(), 0);
        } else {
            EXPECT_EQ(states.back().kind, kPlayStatePause);
            EXPECT_EQ(states.back().data, 1) << "resumed";
            EXPECT_EQ(Toolkit().playState.load(), 1);
            // Playback is still alive here, and ending it with TkStop must leave the list of ends
            // empty. That also shows that the outdated stop had reported no end.
            ASSERT_EQ(TkStop(), 0);
            ASSERT_TRUE(WaitForStops(1));
            EXPECT_TRUE(ListEnds().empty());
        }
        EXPECT_EQ(Playing().size(), 1u);
    }
}

}  // namespace
}  // namespace velmar::test
