/*
 * Drives a playlist through positions, edits and shuffling, and checks it from outside through
 * three views: the tracks in list order, the play order as a list of indices, and the current
 * track. A position is a place in the play order, while an index is a place in the list; the two
 * agree while shuffle is off. Tracks carry an id in their track number, so they can be followed
 * after edits have shifted their indices. The random walks use fixed seeds, so a failing run can
 * be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "toolkit/CPlaylistCtrlImpl.h"
#include "toolkit/ShuffleOrder.h"

namespace velmar {
namespace {

// Lengths are in frames, 75 to the second. The flag is set on purpose, so that a list which kept
// it on entry would be noticed.
TrackInfo Track(int id, std::uint32_t lengthFrames = 0)
{
    TrackInfo t;
    t.title = u"t" + std::u16string(1, static_cast<char16_t>(u'A' + id));
    t.trackNumber = id;  // identifies the track in the checks below
    t.length = lengthFrames;
    t.unplayable = 1;  // entering the list clears it
    return t;
}

// Track i lasts i whole seconds and 74 frames, one frame short of the next second, so any rounding
// up would show: track 2 has 224 frames and counts as 2 s.
void Fill(CPlaylistCtrlImpl& list, int n)
{
    for (int i = 0; i < n; ++i)
        list.Append(Track(i, static_cast<std::uint32_t>(75 * i + 74)));
}

// Reads by index, so the result is the list order even while shuffle is on.
std::vector<int> Ids(CPlaylistCtrlImpl& list)
{
    std::vector<int> ids;
    TrackInfo t;
    for (int i = 0; i < list.GetCount(); ++i) {
        list.GetTrack(i, t);
        ids.push_back(t.trackNumber);
    }
    return ids;
}

// Needs a list with at least one track: the result of GetTrack is not looked at, and on an empty
// list it is -1 with no track to read.
int CurrentId(CPlaylistCtrlImpl& list)
{
    TrackInfo t;
    list.GetTrack(list.GetCurrentIndex(), t);
    return t.trackNumber;
}

// Takes a copy because it sorts. After sorting, value i has to stand at place i, so a duplicate or
// a gap shows up: {0, 2, 2} fails at place 1. An empty order passes.
bool IsPermutation(std::vector<std::int32_t> order)
{
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] != static_cast<std::int32_t>(i))
            return false;
    }
    return true;
}

TEST(PlaylistCtrl, PositionWrapsAndNextWraps)
{
    CPlaylistCtrlImpl list;
    EXPECT_EQ(list.GetCurrentIndex(), 0) << "empty list";
    EXPECT_EQ(list.GetNextIndex(), 0);
    EXPECT_EQ(list.SetPosition(3), 0);
    Fill(list, 5);
    struct Case {
        int set;
        int position;
    };
    // Out-of-range values go to the nearer wrap target and are not reduced modulo the count: with
    // five tracks -7 gives 4, where a modulo would give 3.
    for (Case c : {Case{-1, 4}, Case{5, 0}, Case{2, 2}, Case{-7, 4}, Case{100, 0}})
        EXPECT_EQ(list.SetPosition(c.set), c.position) << "SetPosition(" << c.set << ")";
    list.SetPosition(4);
    EXPECT_EQ(list.GetNextIndex(), 0) << "after the last place comes the first";
    list.SetPosition(1);
    EXPECT_EQ(list.GetNextIndex(), 2);
    // With shuffle off, index 3 sits at place 3. That leaves the position at 3 for the failed
    // search that follows.
    EXPECT_EQ(list.FindInOrder(3), 3);
    EXPECT_EQ(list.FindInOrder(9), 3) << "absent index leaves the position";
}

TEST(PlaylistCtrl, TrackAccessAndFlags)
{
    CPlaylistCtrlImpl list;
    TrackInfo t;
    EXPECT_EQ(list.GetTrack(0, t), -1);
    EXPECT_EQ(list.MarkUnplayable(0), -1);
    EXPECT_TRUE(list.AllUnplayable()) << "true for an empty list";
    EXPECT_FALSE(list.IsModified());
    Fill(list, 3);
    EXPECT_TRUE(list.IsModified());
    ASSERT_EQ(list.GetTrack(2, t), 0);
    EXPECT_EQ(t.trackNumber, 2);
    EXPECT_EQ(t.unplayable, 0u) << "Append clears the flag";
    ASSERT_EQ(list.GetTrack(7, t), 0);
    EXPECT_EQ(t.trackNumber, 0) << "an index past the end reads track 0";
    EXPECT_FALSE(list.AllUnplayable());
    list.MarkUnplayable(1);
    list.MarkUnplayable(2);
    EXPECT_FALSE(list.AllUnplayable());
    // Track 0 is the last one without the flag, so the fallback for an index past the end is what
    // makes the whole list unplayable here.
    list.MarkUnplayable(9);  // marks track 0
    EXPECT_TRUE(list.AllUnplayable());
    list.ClearUnplayable();
    EXPECT_FALSE(list.AllUnplayable());
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetPosition(), 0);
    EXPECT_FALSE(list.IsModified());
}

// Each length is cut to whole seconds before adding. The three tracks have 149, 224 and 299
// frames, 672 together; dividing that sum by 75 would give 8 s instead of 1 + 2 + 3 = 6.
TEST(PlaylistCtrl, SecondsBeforeTruncatesEachTrack)
{
    CPlaylistCtrlImpl list;
    // 1.99 s, 2.99 s, 3.99 s: whole seconds 1, 2, 3.
    for (std::uint32_t s : {1u, 2u, 3u})
        list.Append(Track(0, 75 * s + 74));
    list.SetPosition(2);
    EXPECT_EQ(list.SecondsBefore(), 3u);
    EXPECT_EQ(list.TotalSeconds(), 6u);
    // Index 2 takes the first place and the position returns to 0. The rest of the order is
    // random, so place 1 is the furthest one whose preceding seconds are known.
    list.SetShuffle(true, 2);
    EXPECT_EQ(list.SecondsBefore(), 0u) << "position 0 of the shuffled order";
    list.SetPosition(1);
    const std::vector<std::int32_t> order = list.PlayOrder();
    EXPECT_EQ(list.SecondsBefore(), 3u) << "the first place holds track 2 (3 s)";
    EXPECT_EQ(order[0], 2);
}

TEST(PlaylistCtrl, SetShuffleKeepsTheRequestedTrackFirst)
{
    CPlaylistCtrlImpl list;
    Fill(list, 6);
    list.SetPosition(4);
    list.MarkUnplayable(1);
    ASSERT_EQ(list.SetShuffle(true, 3), 0);
    std::vector<std::int32_t> order = list.PlayOrder();
    EXPECT_TRUE(IsPermutation(order));
    EXPECT_EQ(order[0], 3);
    EXPECT_EQ(list.GetPosition(), 0);
    EXPECT_FALSE(list.AllUnplayable());
    TrackInfo t;
    list.GetTrack(1, t);
    EXPECT_EQ(t.unplayable, 0u) << "shuffling on clears the flags";

    // Switching off restores list order. The position stays at 0 although index 3 was passed, so a
    // caller who wants that track has to look it up afterwards.
    list.SetShuffle(false, 3);
    EXPECT_EQ(list.PlayOrder(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(list.GetPosition(), 0);

    list.SetShuffle(true, 17);
    EXPECT_EQ(list.PlayOrder()[0], 0) << "keep beyond the list counts as 0";
    // With -1 no track is held in front, so the first place is random and just the permutation can
    // be checked.
    list.SetShuffle(true, -1);
    EXPECT_TRUE(IsPermutation(list.PlayOrder()));
}

// The placement walk written out literally; the list's fast walk must give
// the same order for the same seed.
std::vector<std::int32_t> LiteralWalk(std::int32_t n, std::int32_t keep, std::uint32_t seed)
{
    // Expects n of at least 1 and keep either -1 or a valid index; -1 marks a free place. Example
    // with n 4, keep 2 and draws whose remainders are 0, 1, 2: track 0 finds place 0 taken and
    // steps down to 3, track 1 ends at 2, track 3 at 1, giving {2, 3, 1, 0}.
    std::vector<std::int32_t> order(static_cast<std::size_t>(n), -1);
    std::mt19937 gen(seed);
    if (keep != -1)
        order[0] = keep;
    std::int32_t b = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // The kept track uses up no random number. Drawing one for it would shift the values for
        // the tracks after it and change the order for the same seed.
        if (i == keep)
            continue;
        const std::uint32_t r = gen();
        // The walk goes on from the place last filled. Both terms are below n, so the sum is below
        // 2n and one subtraction brings it back into range.
        b = b + static_cast<std::int32_t>(r % static_cast<std::uint32_t>(n));
        if (b >= n)
            b -= n;
        // Ends because each earlier track filled one place, so at least one is still free when a
        // track arrives.
        while (order[b] != -1) {
            b = b - 1;
            if (b < 0)
                b = n - 1;
        }
        order[b] = i;
    }
    return order;
}

TEST(PlaylistCtrl, ShuffleOrderMatchesTheLiteralWalk)
{
    std::mt19937 pick(12345);
    for (std::int32_t n : {1, 2, 3, 7, 64, 1000, 4097}) {
        for (std::int32_t keep : {-1, 0, n - 1, n / 2}) {
            const std::uint32_t seed = pick();
            // Starts as zeros, not as free marks, so BuildShuffleOrder has to prepare the places
            // itself; the vector's size tells it n.
            std::vector<std::int32_t> fast(static_cast<std::size_t>(n));
            BuildShuffleOrder(fast, keep, seed);
            ASSERT_EQ(fast, LiteralWalk(n, keep, seed)) << "n " << n << " keep " << keep;
        }
    }
}

// The same index results are expected with shuffle on and off, since edits address the list and
// not the play order.
TEST(PlaylistCtrl, InsertAndRemoveKeepTheCurrentTrack)
{
    for (bool shuffle : {false, true}) {
        SCOPED_TRACE(shuffle ? "shuffle on" : "shuffle off");
        CPlaylistCtrlImpl list;
        Fill(list, 6);
        list.SetShuffle(shuffle, 3);
        // With shuffle off, SetShuffle leaves the position at 0 and so on track 0; this puts track
        // 3 in place for both rounds.
        list.FindInOrder(3);
        ASSERT_EQ(CurrentId(list), 3);

        list.Insert(Track(10), 3);  // at the current track's index
        EXPECT_EQ(list.GetCurrentIndex(), 4);
        EXPECT_EQ(CurrentId(list), 3);
        list.Insert(Track(11), 6);  // behind it
        EXPECT_EQ(list.GetCurrentIndex(), 4);
        EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2, 10, 3, 4, 11, 5}));

        EXPECT_FALSE(list.Remove(0));  // before the current one
        EXPECT_EQ(list.GetCurrentIndex(), 3);
        EXPECT_EQ(CurrentId(list), 3);
        EXPECT_FALSE(list.Remove(5));  // after it
        EXPECT_EQ(CurrentId(list), 3);
        // The list is now 1, 2, 10, 3, 4, 5, so track 4 slides into index 3. The successor is the
        // next one in the list, even with shuffle on.
        EXPECT_TRUE(list.Remove(3)) << "removing the current track says so";
        EXPECT_EQ(CurrentId(list), 4) << "the next track becomes current";
        EXPECT_TRUE(IsPermutation(list.PlayOrder()));
        EXPECT_FALSE(list.Remove(40));
    }
}

TEST(PlaylistCtrl, RemovingTheLastCurrentTrackAndEmptying)
{
    CPlaylistCtrlImpl list;
    Fill(list, 3);
    // The removed track has no successor, so the position must be brought back below the new count
    // of 2.
    list.SetPosition(2);
    EXPECT_TRUE(list.Remove(2));
    EXPECT_LT(list.GetPosition(), list.GetCount());
    EXPECT_TRUE(list.Remove(list.GetCurrentIndex()));
    EXPECT_TRUE(list.Remove(list.GetCurrentIndex()));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetPosition(), 0);
    list.Insert(Track(5), 0);  // into an empty list
    EXPECT_EQ(Ids(list), (std::vector<int>{5}));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
}

// The target is an index in the list before the move, and the picked tracks land in front of the
// track that stood there. For 1 and 3 to 5, taking both out leaves 0, 2, 4, 5; target 5 drops by
// the two picked before it to 3, giving 0, 2, 4, 1, 3, 5. A target equal to the count means the
// end.
TEST(PlaylistCtrl, MoveCases)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> indices;
        std::int32_t target;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"single track onto itself", {2}, 2, {0, 1, 2, 3, 4, 5}},
        {"1 and 3 to 5", {1, 3}, 5, {0, 2, 4, 1, 3, 5}},
        {"to the front", {4, 5}, 0, {4, 5, 0, 1, 2, 3}},
        {"to the end", {0, 2}, 6, {1, 3, 4, 5, 0, 2}},
        {"one down", {1}, 3, {0, 2, 1, 3, 4, 5}},
        {"out-of-range entries ignored", {1, 9}, 4, {0, 2, 3, 1, 4, 5}},
    };
    for (const Case& c : cases) {
        for (bool shuffle : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (shuffle ? ", shuffle on" : ""));
            CPlaylistCtrlImpl list;
            Fill(list, 6);
            list.SetShuffle(shuffle, 1);
            list.FindInOrder(1);
            ASSERT_EQ(CurrentId(list), 1);
            list.Move(c.indices.data(), c.indices.size(), c.target);
            EXPECT_EQ(Ids(list), c.expected);
            EXPECT_EQ(CurrentId(list), 1) << "the current track stays current";
            EXPECT_TRUE(IsPermutation(list.PlayOrder()));
        }
    }
    CPlaylistCtrlImpl list;
    Fill(list, 3);
    // A null array with a count, and a valid array with count 0, both leave the list as it is.
    list.Move(nullptr, 2, 0);
    std::int32_t one = 1;
    list.Move(&one, 0, 0);
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2}));
}

// Any sequence of edits leaves a permutation and a position on the current
// track (or on the track that took the removed current one's place).
TEST(PlaylistCtrl, RandomEditsKeepOrderAndCurrentTrack)
{
    std::mt19937 rng(20261220);
    for (int round = 0; round < 40; ++round) {
        CPlaylistCtrlImpl list;
        Fill(list, 1 + static_cast<int>(rng() % 12));
        // Starts above the ids handed out by Fill, so an id names one track throughout a round.
        int nextId = 100;
        for (int step = 0; step < 60; ++step) {
            const int n = list.GetCount();
            // Taken before the edit, to compare with the state after it; -1 stands for an empty
            // list.
            const int current = n ? CurrentId(list) : -1;
            const int currentIndex = n ? list.GetCurrentIndex() : -1;
            bool currentGone = false;
            const unsigned op = rng() % 5;
            switch (op) {
                case 0:
                    // The count itself is a valid place to insert and means the end.
                    list.Insert(Track(nextId++), n ? static_cast<int>(rng() % (n + 1)) : 0);
                    break;
                case 1:
                    if (n) {
                        const int at = static_cast<int>(rng() % n);
                        currentGone = list.Remove(at);
                        EXPECT_EQ(currentGone, at == currentIndex);
                    }
                    break;
                case 2:
                    if (n) {
                        std::vector<std::int32_t> sel;
                        for (int i = 0; i < n; ++i) {
                            if (rng() % 3 == 0)
                                sel.push_back(i);
                        }
                        if (!sel.empty())
                            list.Move(sel.data(), sel.size(), static_cast<int>(rng() % (n + 1)));
                    }
                    break;
                case 3:
                    list.SetShuffle(rng() % 2, n ? static_cast<int>(rng() % n) : -1);
                    // SetShuffle moves the position, so the track that was current has to be found
                    // again for the check below to hold.
                    if (n)
                        list.FindInOrder(currentIndex);
                    break;
                default:
                    if (n)
                        list.SetPosition(static_cast<int>(rng() % n));
                    break;
            }
            std::vector<std::int32_t> order = list.PlayOrder();
            ASSERT_EQ(order.size(), static_cast<std::size_t>(list.GetCount()));
            ASSERT_TRUE(IsPermutation(order));
            ASSERT_TRUE(list.GetCount() == 0 || list.GetPosition() < list.GetCount());
            if (list.GetCount() == 0) {
                ASSERT_EQ(list.GetPosition(), 0);
            }
            const int newN = list.GetCount();
            // A track put into an empty list has no earlier current track to compare with.
            if (newN == 0 || current < 0)
                continue;
            if (currentGone) {
                const std::vector<int> now = Ids(list);
                // The successor has slid into the removed index. If the last of 5 tracks went,
                // index 4 is no longer below the new count of 4, and track 0 is expected.
                ASSERT_EQ(CurrentId(list), now[currentIndex < newN ? currentIndex : 0])
                    << "the track after the removed one becomes current";
            } else if (op != 4) {
                // Everything but an explicit SetPosition keeps the same track current.
                ASSERT_EQ(CurrentId(list), current) << "op " << op << " step " << step;
            }
        }
    }
}

// The player's walk through a shuffled list, as its track ends do it: the
// current track plays, then the next place, until the last place ends it.
// Edits come between tracks: tracks added anywhere, tracks other than the
// playing one removed. Every track that was in the list while it was not yet
// played must play exactly once; removed tracks at most once.
TEST(PlaylistCtrl, ShuffleFromAStoppedListPlaysEveryTrackOnce)
{
    std::mt19937 rng(20270101);
    std::set<int> starts;
    for (int run = 0; run < 300; ++run) {
        const int n = 1 + static_cast<int>(rng() % 40);
        const bool edits = run % 3 != 0;
        const int how = run % 4;  // 0, 1: play; 2: the user's pick; 3: the order made twice
        CPlaylistCtrlImpl list;
        Fill(list, n);
        int nextId = 1000;
        std::int32_t start = 0;
        if (how == 2) {
            list.SetShuffleMode(true);
            start = static_cast<std::int32_t>(rng() % static_cast<unsigned>(n));
        } else {
            // The front end turns shuffle on and asks to play the current
            // track; the player thread gets the same shuffle request again.
            list.SetShuffleMode(true);
            // Read before the repeated request, so those runs also show that a track asked for
            // under the earlier order is still played first.
            start = list.GetCurrentIndex();
            if (how == 3)
                list.SetShuffleMode(true);
        }
        TrackInfo first;
        list.GetTrack(start, first);
        list.PlayFrom(start);
        ASSERT_EQ(CurrentId(list), first.trackNumber) << "the requested track plays first";
        // A picked start comes from this function's own generator and would say nothing about the
        // list's choice, so it is left out.
        if (how != 2)
            starts.insert(first.trackNumber);

        std::map<int, int> plays;
        std::set<int> removedUnplayed;
        // The cap stops a walk that would not end. Edits add about a third of a track per step on
        // average (1/3 times 1/2 times 2), so the walk catches up with the growing list.
        for (int guard = 0; guard < 10000; ++guard) {
            ++plays[CurrentId(list)];
            if (edits && rng() % 3 == 0) {
                const int count = list.GetCount();
                if (rng() % 2 == 0) {
                    std::vector<TrackInfo> added;
                    for (unsigned k = 1 + rng() % 3; k > 0; --k)
                        added.push_back(Track(nextId++));
                    // The final check wants these tracks played too, so they must get places
                    // behind the current one in the play order, even if their list index lies
                    // before it.
                    list.InsertMany(std::move(added), static_cast<int>(rng() % (count + 1)));
                } else if (count > 1) {
                    const int at = static_cast<int>(rng() % static_cast<unsigned>(count));
                    // The playing track is left alone, because removing it would make another one
                    // current in the middle of a step.
                    if (at != list.GetCurrentIndex()) {
                        TrackInfo t;
                        list.GetTrack(at, t);
                        if (plays.count(t.trackNumber) == 0)
                            removedUnplayed.insert(t.trackNumber);
                        ASSERT_FALSE(list.Remove(at));
                    }
                }
            }
            // Read after the edits, since they can change both position and count. Leaving at the
            // last place matters: SetPosition with the count would wrap to 0 and begin a second
            // pass.
            const std::int32_t p = list.GetPosition();
            if (p + 1 >= list.GetCount())
                break;
            list.SetPosition(p + 1);
        }
        SCOPED_TRACE("run " + std::to_string(run) + ", " + std::to_string(n) + " tracks");
        for (const auto& [id, times] : plays)
            ASSERT_EQ(times, 1) << "track " << id << " played more than once";
        // Holds the surviving tracks, including those added on the way.
        for (int id : Ids(list))
            ASSERT_EQ(plays.count(id), 1u) << "track " << id << " never played";
        for (int id : removedUnplayed)
            ASSERT_EQ(plays.count(id), 0u) << "removed track " << id << " played";
    }
    // A low bar for a random choice among up to 40 tracks, but a start fixed at one track would
    // fail it.
    EXPECT_GT(starts.size(), 5u) << "a stopped list starts at a random track";
}

// A pick in the middle of a shuffled pass starts a new pass at it.
TEST(PlaylistCtrl, PickedTrackStartsANewPassThroughEveryTrack)
{
    CPlaylistCtrlImpl list;
    Fill(list, 12);
    list.SetShuffleMode(true);
    list.PlayFrom(list.GetCurrentIndex());
    list.SetPosition(5);
    const std::vector<std::int32_t> before = list.PlayOrder();
    // Place 2 lies before position 5. Merely moving back to it would leave the position at 2 and
    // the tracks at places 0 and 1 out of the new pass.
    const std::int32_t pick = before[2];  // played already
    list.PlayFrom(pick);
    EXPECT_EQ(list.GetCurrentIndex(), pick);
    EXPECT_EQ(list.GetPosition(), 0);
    EXPECT_TRUE(IsPermutation(list.PlayOrder()));
    list.PlayFrom(pick);
    EXPECT_EQ(list.GetPosition(), 0) << "the current track asked again keeps its place";
    list.SetShuffleMode(false);
    EXPECT_EQ(list.PlayOrder(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    list.PlayFrom(7);
    EXPECT_EQ(list.GetPosition(), 7) << "without shuffle a pick only moves the position";
}

}  // namespace
}  // namespace velmar
