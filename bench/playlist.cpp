// Track list at library scale: what a user adding a large folder waits for.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "toolkit/CPlaylistCtrlImpl.h"

namespace {

// Times the bulk operations of the playlist class on synthetic tracks: appending, inserting,
// removing, shuffling and moving. SampleTrack and Fill supply the contents, and no audio file is
// touched. Arguments set the list size and, where there is a second one, shuffle or the number of
// selected rows. Operations that use up their input or list rebuild it with the timer paused; the
// others either count the building as part of the work or do it once before the loop.
velmar::TrackInfo SampleTrack(int i)
{
    velmar::TrackInfo t;
    t.path = u"/music/library/artist/album/track.wav";
    t.fileName = u"track.wav";
    t.title = u"A title of ordinary length";
    t.artist = u"Some artist";
    t.typeName = u"WAVE";
    // Only the length differs between tracks, cycling from 18000 to 18074; track 80 gets 18005.
    t.length = 75u * 240u + static_cast<std::uint32_t>(i % 75);
    return t;
}

void Fill(velmar::CPlaylistCtrlImpl& list, int n)
{
    for (int i = 0; i < n; ++i)
        list.Append(SampleTrack(i));
}

void BM_Append(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Built inside the timed loop, so constructing and destroying the list count along with
        // the appends.
        velmar::CPlaylistCtrlImpl list;
        Fill(list, n);
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Append)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InsertOneByOne(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool shuffle = state.range(1) != 0;
    for (auto _ : state) {
        velmar::CPlaylistCtrlImpl list;
        // Set while the list is still empty, so with shuffle on every insert has to deal with the
        // play order.
        list.SetShuffle(shuffle, -1);
        for (int i = 0; i < n; ++i)
            list.Insert(SampleTrack(i), i);  // adding files at the end, one insert each
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InsertOneByOne)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->ArgNames({"tracks", "shuffle"})
    ->Unit(benchmark::kMillisecond);

// One add of many tracks: one block, one play-order rebuild.
void BM_InsertMany(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool shuffle = state.range(1) != 0;
    std::vector<velmar::TrackInfo> block;
    for (int i = 0; i < n; ++i)
        block.push_back(SampleTrack(i));
    for (auto _ : state) {
        state.PauseTiming();
        velmar::CPlaylistCtrlImpl list;
        list.SetShuffle(shuffle, -1);
        // InsertMany is given the tracks by move, so each round needs its own copy, made while the
        // timer is paused.
        std::vector<velmar::TrackInfo> tracks = block;
        state.ResumeTiming();
        list.InsertMany(std::move(tracks), 0);
        benchmark::DoNotOptimize(list.GetCount());
        state.PauseTiming();  // the list's destruction is not part of the add
        // The destructor runs after timing resumes, at the end of the round, so the list is
        // emptied here first.
        list.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InsertMany)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->ArgNames({"tracks", "shuffle"})
    ->Unit(benchmark::kMillisecond);

// Every other track of the list removed at once.
void BM_RemoveManyEveryOther(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Even rows in ascending order, 0 to 99998, which is 50000 of 100000. RemoveMany leaves the
    // vector usable for the next round.
    std::vector<std::int32_t> every;
    for (int i = 0; i < n; i += 2)
        every.push_back(i);
    for (auto _ : state) {
        state.PauseTiming();
        velmar::CPlaylistCtrlImpl list;
        Fill(list, n);
        // The row passed, 50000, is even and so among those removed.
        list.SetShuffle(state.range(1) != 0, n / 2);
        state.ResumeTiming();
        list.RemoveMany(every);
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoveManyEveryOther)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->ArgNames({"tracks", "shuffle"})
    ->Unit(benchmark::kMillisecond);

void BM_SetShuffle(benchmark::State& state)
{
    velmar::CPlaylistCtrlImpl list;
    Fill(list, static_cast<int>(state.range(0)));
    // The list is filled once, outside the timing; from the second round on, shuffle is already on
    // when the call is made.
    for (auto _ : state)
        list.SetShuffle(true, 0);
}
BENCHMARK(BM_SetShuffle)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MoveSelected(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int selected = static_cast<int>(state.range(1));
    velmar::CPlaylistCtrlImpl list;
    Fill(list, n);
    std::vector<std::int32_t> rows(static_cast<std::size_t>(selected));
    // With 1000 of 100000 selected the step is 100, giving rows 0, 100 and so on to 99900. The
    // selection must be neither zero nor larger than the list, or the step fails or becomes 0 and
    // the rows repeat.
    for (int i = 0; i < selected; ++i)
        rows[static_cast<std::size_t>(i)] = i * (n / selected);  // spread over the list
    // The same row numbers are moved each round, on the list as the previous round left it.
    for (auto _ : state)
        list.Move(rows.data(), rows.size(), n / 2);
}
BENCHMARK(BM_MoveSelected)
    ->Args({100000, 1000})
    ->ArgNames({"tracks", "selected"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
