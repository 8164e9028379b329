// Removing, moving and inserting many tracks at once, checked against a
// plain model of the list: a vector of track ids and the current one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "toolkit/CPlaylistCtrlImpl.h"

namespace velmar {
namespace {

TrackInfo Track(int id)
{
    TrackInfo t;
    t.trackNumber = id;  // identifies the track
    t.length = static_cast<std::uint32_t>(75 * id);
    t.unplayable = 1;  // entering the list clears it
    return t;
}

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

int CurrentId(CPlaylistCtrlImpl& list)
{
    TrackInfo t;
    list.GetTrack(list.GetCurrentIndex(), t);
    return t.trackNumber;
}

// A list of n tracks with ids 0 .. n-1, shuffle as given, track `current` current.
void Make(CPlaylistCtrlImpl& list, int n, bool shuffle, int current)
{
    for (int i = 0; i < n; ++i)
        list.Append(Track(i));
    list.SetShuffle(shuffle, current);
    list.FindInOrder(current);
}

// The play order is a permutation and the position points at `currentId`;
// with shuffle on the current track stands first in the order.
void ExpectOrderAround(CPlaylistCtrlImpl& list, bool shuffle, int currentId)
{
    std::vector<std::int32_t> order = list.PlayOrder();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(list.GetCount()));
    if (order.empty()) {
        EXPECT_EQ(list.GetPosition(), 0);
        return;
    }
    EXPECT_EQ(CurrentId(list), currentId);
    if (shuffle) {
        EXPECT_EQ(list.GetPosition(), 0) << "a rebuilt random order starts at its first place";
        EXPECT_EQ(order[0], list.GetCurrentIndex());
    } else {
        EXPECT_EQ(list.GetPosition(), list.GetCurrentIndex()) << "identity order";
    }
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], static_cast<std::int32_t>(i)) << "not a permutation";
}

std::vector<std::int32_t> RandomSelection(std::mt19937& rng, int n)
{
    // Dense, sparse and clustered selections: runs of every length occur.
    const unsigned density = 1 + rng() % 6;
    std::vector<std::int32_t> picked;
    for (int i = 0; i < n; ++i) {
        if (rng() % density == 0)
            picked.push_back(i);
    }
    return picked;
}

TEST(TrackListRuns, RemoveManyMatchesTheModel)
{
    std::mt19937 rng(2612);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(rng() % 400);
        const bool shuffle = round % 2 == 1;
        const int current = static_cast<int>(rng() % static_cast<unsigned>(n));
        CPlaylistCtrlImpl list;
        Make(list, n, shuffle, current);
        std::vector<std::int32_t> removed = RandomSelection(rng, n);
        if (round % 5 == 0)
            removed.push_back(current);  // often the playing one
        // Handed over unsorted, with repeats and strays, as a caller might.
        std::vector<std::int32_t> given = removed;
        given.insert(given.end(), removed.begin(), removed.begin() + removed.size() / 3);
        given.push_back(n + 5);
        given.push_back(-1);
        std::shuffle(given.begin(), given.end(), rng);

        const std::set<int> gone(removed.begin(), removed.end());
        std::vector<int> model;
        for (int i = 0; i < n; ++i) {
            if (gone.count(i) == 0)
                model.push_back(i);
        }
        // The current track stays; removed, the first one kept after it takes
        // over, or the first of the list when none follows.
        int expectedCurrent = current;
        if (gone.count(current) != 0) {
            auto after = std::upper_bound(model.begin(), model.end(), current);
            expectedCurrent = after != model.end() ? *after : (model.empty() ? -1 : model[0]);
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", n " + std::to_string(n));
        EXPECT_EQ(list.RemoveMany(given), gone.count(current) != 0);
        ASSERT_EQ(Ids(list), model);
        ExpectOrderAround(list, shuffle, expectedCurrent);
    }
}

TEST(TrackListRuns, RemoveManyEdgeCases)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> removed;
        int current;
        std::vector<int> left;
        int newCurrent;
        bool removedCurrent;
    };
    const Case cases[] = {
        {"nothing", {}, 2, {0, 1, 2, 3, 4}, 2, false},
        {"only strays", {-3, 5, 99}, 2, {0, 1, 2, 3, 4}, 2, false},
        {"all but one", {0, 1, 3, 4}, 2, {2}, 2, false},
        {"all", {4, 3, 2, 1, 0}, 2, {}, -1, true},
        {"current and all after it", {2, 3, 4}, 2, {0, 1}, 0, true},
        {"current and its neighbours", {1, 2, 3}, 2, {0, 4}, 4, true},
        {"every other row", {0, 2, 4}, 3, {1, 3}, 3, false},
    };
    for (const Case& c : cases) {
        for (bool shuffle : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (shuffle ? ", shuffle on" : ""));
            CPlaylistCtrlImpl list;
            Make(list, 5, shuffle, c.current);
            EXPECT_EQ(list.RemoveMany(c.removed), c.removedCurrent);
            EXPECT_EQ(Ids(list), c.left);
            ExpectOrderAround(list, shuffle, c.newCurrent);
        }
    }
}

TEST(TrackListRuns, MoveMatchesTheModel)
{
    std::mt19937 rng(1226);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(rng() % 400);
        const bool shuffle = round % 2 == 0;
        const int current = static_cast<int>(rng() % static_cast<unsigned>(n));
        CPlaylistCtrlImpl list;
        Make(list, n, shuffle, current);
        std::vector<std::int32_t> moved = RandomSelection(rng, n);
        if (moved.empty())
            moved.push_back(static_cast<std::int32_t>(rng() % static_cast<unsigned>(n)));
        const int target = static_cast<int>(rng() % static_cast<unsigned>(n + 1));

        // The rest in order, the moved block put in where the target row went.
        const std::set<int> picked(moved.begin(), moved.end());
        std::vector<int> rest;
        for (int i = 0; i < n; ++i) {
            if (picked.count(i) == 0)
                rest.push_back(i);
        }
        const auto below =
            std::count_if(moved.begin(), moved.end(), [&](std::int32_t i) { return i < target; });
        std::vector<int> model(rest.begin(), rest.begin() + (target - below));
        model.insert(model.end(), moved.begin(), moved.end());
        model.insert(model.end(), rest.begin() + (target - below), rest.end());

        SCOPED_TRACE("round " + std::to_string(round) + ", n " + std::to_string(n) + ", target " +
                     std::to_string(target));
        list.Move(moved.data(), moved.size(), target);
        ASSERT_EQ(Ids(list), model);
        ExpectOrderAround(list, shuffle, current);
    }
}

// Inserting a block at once gives the same list and current track as
// inserting its tracks one by one; with shuffle on, one rebuilt order that
// starts with the current track.
TEST(TrackListRuns, InsertManyMatchesOneByOne)
{
    std::mt19937 rng(6221);
    for (int round = 0; round < 120; ++round) {
        const int n = static_cast<int>(rng() % 300);
        const bool shuffle = round % 2 == 1;
        const int current = n == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n));
        const int at = static_cast<int>(rng() % static_cast<unsigned>(n + 3)) - 1;  // strays too
        const int k = 1 + static_cast<int>(rng() % 200);
        CPlaylistCtrlImpl batched;
        CPlaylistCtrlImpl single;
        Make(batched, n, shuffle, current);
        Make(single, n, shuffle, current);
        std::vector<TrackInfo> block;
        for (int i = 0; i < k; ++i)
            block.push_back(Track(1000 + i));
        const int from = std::clamp(at, 0, n);
        for (int i = 0; i < k; ++i)
            single.Insert(block[static_cast<std::size_t>(i)], from + i);
        SCOPED_TRACE("round " + std::to_string(round) + ", n " + std::to_string(n) + ", at " +
                     std::to_string(at));
        batched.InsertMany(block, at);
        ASSERT_EQ(Ids(batched), Ids(single));
        EXPECT_EQ(batched.GetCount(), n + k);
        const int expectedCurrent = n == 0 ? 1000 : current;
        EXPECT_EQ(CurrentId(single), expectedCurrent);
        ExpectOrderAround(batched, shuffle, expectedCurrent);
        if (!shuffle) {
            EXPECT_EQ(batched.PlayOrder(), single.PlayOrder());
        }
        TrackInfo t;
        for (int i = 0; i < batched.GetCount(); ++i) {
            batched.GetTrack(i, t);
            ASSERT_EQ(t.unplayable, 0u) << "entering the list clears the flag";
        }
    }
    CPlaylistCtrlImpl list;
    Make(list, 3, true, 1);
    const std::vector<std::int32_t> order = list.PlayOrder();
    list.InsertMany({}, 0);
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list.PlayOrder(), order) << "an empty block does not reshuffle";
}

// A large shuffled add is still a whole permutation with the current track
// first, and differs from the identity (a rebuilt order, not an appended one).
// How evenly the placement walk spreads tracks is its own matter: it favours
// the front for the indices placed last, so no spread is checked here.
TEST(TrackListRuns, ShuffledBatchIsAPermutationAroundTheCurrentTrack)
{
    CPlaylistCtrlImpl list;
    Make(list, 50, true, 17);
    std::vector<TrackInfo> block;
    for (int i = 0; i < 5000; ++i)
        block.push_back(Track(100 + i));
    list.InsertMany(std::move(block), 10);  // before the current track
    EXPECT_EQ(list.GetCurrentIndex(), 5017);
    ExpectOrderAround(list, true, 17);
    const std::vector<std::int32_t> order = list.PlayOrder();
    std::vector<std::int32_t> identity(order.size());
    for (std::size_t i = 0; i < identity.size(); ++i)
        identity[i] = static_cast<std::int32_t>(i);
    EXPECT_NE(order, identity);
}

}  // namespace
}  // namespace velmar
