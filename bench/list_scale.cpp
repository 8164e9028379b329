// List operations on a 100,000-row playlist through the toolkit with the
// windowless list control: removing a selection, moving one, adding a
// library with shuffle on (the records ready, as after reading the files),
// a play-state report, and the heap a row costs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "support/FakeListControl.h"
#include "support/RecordingCallback.h"
#include "toolkit/CPlayerThread.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/ListOperations.h"
#include "toolkit/Toolkit.h"

// Heap accounting for the memory figures, switched on only around them so
// that the timings do not pay for it.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* Counted(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    if (!g_counting.load(std::memory_order_relaxed))
        return p;
    const std::size_t live = g_live += malloc_usable_size(p);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p;
}

void Uncounted(void* p) noexcept
{
    if (p == nullptr)
        return;
    if (g_counting.load(std::memory_order_relaxed))
        g_live -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size)
{
    return Counted(size);
}
void* operator new[](std::size_t size)
{
    return Counted(size);
}
void operator delete(void* p) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p) noexcept
{
    Uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Uncounted(p);
}

namespace {

using namespace velmar;

constexpr int kRows = 100000;

// Takes every command and does nothing.
class IdlePlayer : public CPlayerThread {};

// A running toolkit over the windowless list control, made once.
struct Session {
    Session()
    {
        TkSetPlayerThreadFactory([](std::shared_ptr<CPluginCtrl>, std::shared_ptr<CPlaylistCtrl>) {
            return std::make_shared<IdlePlayer>();
        });
        params = {&callback, &list, &view, &window};
        TkInitialize(&params);
    }
    ~Session() { TkTerminate(); }

    test::RecordingCallback callback;
    test::FakeListControl list;
    test::FakePlaylistView view;
    int window = 0;
    TkInitParams params;
};

Session& TheSession()
{
    static Session session;
    return session;
}

// Records of ordinary size: paths and names past the short-string buffer.
std::vector<TrackInfo> Records(int n)
{
    std::vector<TrackInfo> records(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        TrackInfo& t = records[static_cast<std::size_t>(i)];
        const std::u16string number = Utf8ToUtf16(std::to_string(i));
        t.path = u"/home/listener/Music/Some Artist/An Album (2019)/" + number + u" track.flac";
        t.fileName = number + u" track.flac";
        t.typeName = u"FLAC";
        t.title = u"A title of ordinary length " + number;
        t.artist = u"Some Artist";
        t.sourceKind = kSourcePlugin;
        t.length = 75u * 240u + static_cast<std::uint32_t>(i % 75);
    }
    return records;
}

// An emptied list filled with n rows and tracks, shuffle as asked, the
// middle track playing.
void Reset(int n, bool shuffle)
{
    TkNewPlaylist();
    ListInsertTracks(Records(n), 0);
    auto playlist = TkGetPlaylist();
    (*playlist)->SetShuffle(shuffle, n / 2);
    (*playlist)->FindInOrder(n / 2);
    Toolkit().markedIndex = n / 2;
    Toolkit().playState = 1;
    TheSession().callback.states.clear();
}

void Select(const std::set<int>& rows)
{
    TheSession().list.Select(rows);
}

std::set<int> EveryOther(int n)
{
    std::set<int> rows;
    for (int i = 0; i < n; i += 2)
        rows.insert(i);
    return rows;
}

void BM_RemoveEveryOtherRow(benchmark::State& state)
{
    TheSession();
    const std::set<int> rows = EveryOther(kRows);
    for (auto _ : state) {
        state.PauseTiming();
        Reset(kRows, state.range(0) != 0);
        Select(rows);
        state.ResumeTiming();
        TkRemoveFiles();
    }
    if (TheSession().list.GetItemCount() != kRows / 2)
        state.SkipWithError("wrong number of rows left");
}
BENCHMARK(BM_RemoveEveryOtherRow)
    ->ArgName("shuffle")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_RemoveAllButOne(benchmark::State& state)
{
    TheSession();
    std::set<int> rows;
    for (int i = 0; i < kRows; ++i) {
        if (i != kRows / 3)
            rows.insert(i);
    }
    for (auto _ : state) {
        state.PauseTiming();
        Reset(kRows, state.range(0) != 0);
        Select(rows);
        state.ResumeTiming();
        TkRemoveFiles();
    }
    if (TheSession().list.GetItemCount() != 1)
        state.SkipWithError("wrong number of rows left");
}
BENCHMARK(BM_RemoveAllButOne)
    ->ArgName("shuffle")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// 10,000 rows spread over the list dragged to the middle.
void BM_MoveSelected(benchmark::State& state)
{
    TheSession();
    std::set<int> rows;
    for (int i = 0; i < 10000; ++i)
        rows.insert(i * (kRows / 10000) + 3);
    Reset(kRows, state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        Select(rows);
        state.ResumeTiming();
        TkMoveSelectedTo(kRows / 2);
    }
}
BENCHMARK(BM_MoveSelected)
    ->ArgName("shuffle")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// What an add, drop or load does once the files are read: one run of rows,
// the tracks, one play-order rebuild.
void BM_AddTracks(benchmark::State& state)
{
    TheSession();
    const bool shuffle = state.range(0) != 0;
    const int existing = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        Reset(existing, shuffle);
        std::vector<TrackInfo> records = Records(kRows);
        state.ResumeTiming();
        ListInsertTracks(std::move(records), existing / 3);
    }
    if ((*TkGetPlaylist())->GetCount() != kRows + existing)
        state.SkipWithError("wrong number of tracks");
}
BENCHMARK(BM_AddTracks)
    ->ArgNames({"shuffle", "existing"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, kRows})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The player moves on: the old row loses its mark, the new one gets it.
void BM_PlayStateReport(benchmark::State& state)
{
    TheSession();
    Reset(kRows, false);
    auto playlist = TkGetPlaylist();
    std::int32_t position = 0;
    for (auto _ : state) {
        state.PauseTiming();
        position = (position + 7919) % kRows;
        (*playlist)->SetPosition(position);
        TheSession().callback.states.clear();
        state.ResumeTiming();
        TkNotifyPlayState(kPlayStateLoading, 0);
    }
    if (TheSession().list.GetItemImage(position) != kImagePlaying)
        state.SkipWithError("the playing row has no mark");
}
BENCHMARK(BM_PlayStateReport)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Heap per row: the records as the files gave them, then rows and tracks.
// peak: the highest point during the add; held: what stays afterwards.
// Everything counted is made and freed inside the window.
void BM_MemoryPerRow(benchmark::State& state)
{
    TheSession();
    for (auto _ : state) {
        TkNewPlaylist();
        g_live = 0;
        g_peak = 0;
        g_counting = true;
        ListInsertTracks(Records(kRows), 0);
        g_counting = false;
        state.counters["peak_bytes_per_row"] = static_cast<double>(g_peak.load()) / kRows;
        state.counters["held_bytes_per_row"] = static_cast<double>(g_live.load()) / kRows;
    }
    TkNewPlaylist();
}
BENCHMARK(BM_MemoryPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
