// The playlist view at 100,000 rows on the offscreen platform: inserting,
// painting while scrolling, selecting all, dropping 1,000 files through the
// real toolkit, and the memory the view keeps per row next to the track list.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QItemSelection>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/ToolkitFixture.h"
#include "app/playlist/CExListCtrl.h"
#include "support/WavWriter.h"
#include "toolkit/CPlaylistCtrlImpl.h"

using namespace velmar;

namespace {

// Measures how CExListCtrl behaves at kRows rows. Each benchmark builds its own list and gives it
// columns with AddColumns, and those that need a loaded list then call Fill. The insertion, drop
// and memory runs make a fresh list in each pass, while the scroll and select runs load one list
// before timing starts and reuse it. The lists are widgets, so main creates the QApplication
// before it lets the library run anything.
constexpr int kRows = 100000;

void AddColumns(CExListCtrl& list)
{
    list.InsertColumn(0, u"", 60);
    list.InsertColumn(1, u"Artist", 110);
    list.InsertColumn(2, u"Title", 300);
    list.InsertColumn(3, u"Duration", 71);
    list.SetMinColumnWidth(50);
}

std::u16string Title(int r)
{
    // 30 fixed characters plus one to five digits give 31 to 35 UTF-16 units. That is too long for
    // the in-place storage of the usual string libraries, so each title costs a heap allocation,
    // which the memory figures rely on.
    return u"A fairly ordinary track title " + QString::number(r).toStdU16String();
}

void Fill(CExListCtrl& list, int rows)
{
    // All rows exist after this one call, and the loop only sets texts, addressing rows from the
    // returned index.
    const std::int32_t first = list.InsertItems(0, rows, kImageNone);
    for (int r = 0; r < rows; ++r) {
        list.SetItemText(first + r, 1, u"Some Artist");
        list.SetItemText(first + r, 2, Title(r));
        list.SetItemText(first + r, 3, u"4:33");
    }
}

void BM_InsertRowsOneByOne(benchmark::State& state)
{
    for (auto _ : state) {
        // The list lives inside the timed loop, so its construction, columns and destruction count
        // as well as the inserts.
        CExListCtrl list;
        AddColumns(list);
        // Row r goes in when the list holds r rows, so each insert is at the end and moves no
        // later row.
        for (int r = 0; r < kRows; ++r) {
            const std::int32_t row = list.InsertItem(r, kImageNone);
            list.SetItemText(row, 1, u"Some Artist");
            list.SetItemText(row, 2, Title(r));
            list.SetItemText(row, 3, u"4:33");
        }
        benchmark::DoNotOptimize(list.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertRowsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InsertRowsAsOneRun(benchmark::State& state)
{
    for (auto _ : state) {
        CExListCtrl list;
        AddColumns(list);
        Fill(list, kRows);
        benchmark::DoNotOptimize(list.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertRowsAsOneRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// One painted frame per step of a scroll from the top to the bottom.
void BM_ScrollFramePainted(benchmark::State& state)
{
    CExListCtrl list;
    AddColumns(list);
    Fill(list, kRows);
    list.resize(648, 400);
    list.show();
    // Delivers the pending show, resize and layout events now, so they neither fall into the first
    // timed frames nor leave the scroll range stale.
    QCoreApplication::processEvents();
    QScrollBar* bar = list.verticalScrollBar();
    // A step of 0 would leave the bar where it is, so the argument is raised to at least 1.
    const int step = std::max(1, static_cast<int>(state.range(0)));
    list.SetItemImage(kRows / 2, kImagePlaying);
    // range(1): 0 a block of 5,000 selected rows and 10 single ones; 1 every
    // 100th row (1,000 separate runs, each a range of the selection model).
    if (state.range(1) == 0) {
        // Rows 20000 to 24999 inclusive, all four columns, go in as one range instead of 5,000
        // separate calls.
        list.selectionModel()->select(
            QItemSelection(list.model()->index(20000, 0), list.model()->index(24999, 3)),
            QItemSelectionModel::Select);
        // Rows 0, 7919, 15838 and so on up to 71271, well below kRows; 23757 falls inside the
        // block already selected.
        for (int r = 0; r < 10; ++r)
            list.SetItemSelected(r * 7919, true);
    } else {
        for (int r = 0; r < kRows; r += 100)
            list.SetItemSelected(r, true);
    }
    for (auto _ : state) {
        int next = bar->value() + step;
        // Past the end the scroll starts again at the top, so the library may run more frames than
        // one trip through the list has.
        if (next > bar->maximum())
            next = 0;
        bar->setValue(next);
        // repaint() paints before it returns. update() would only queue a paint event, and this
        // loop never returns to the event loop to deliver it.
        list.viewport()->repaint();
    }
    state.counters["frames"] = static_cast<double>(state.iterations());
}
// The first argument is the scroll step, the second the selection pattern. The last two runs
// differ only in the pattern, so their difference is the cost of many selection ranges.
BENCHMARK(BM_ScrollFramePainted)
    ->Args({1, 0})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_SelectAll(benchmark::State& state)
{
    CExListCtrl list;
    AddColumns(list);
    Fill(list, kRows);
    for (auto _ : state) {
        list.selectAll();
        benchmark::DoNotOptimize(list.GetSelectedCount());
        state.PauseTiming();
        // Cleared off the clock, so each timed selectAll starts with nothing selected.
        list.clearSelection();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMicrosecond);

// 1,000 WAV files dropped at the top of a list through the toolkit.
void BM_Drop1000Files(benchmark::State& state)
{
    // Removes the folder and its files when the benchmark returns, so it must outlive the loop.
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 1000; ++i) {
        const QString path = dir.filePath(QStringLiteral("track%1.wav").arg(i));
        test::WriteBytes(QFile::encodeName(path).toStdString(),
                         test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                                test::Chunk("data", test::Bytes(4410 * 4, 1))})));
        paths << path;
    }
    const std::vector<std::u16string> files = test::ToU16(paths);
    for (auto _ : state) {
        state.PauseTiming();
        {
            // This inner scope ends while timing is paused, which keeps teardown out of the
            // result. The toolkit is declared after the list it points to, so it is destroyed
            // first.
            CExListCtrl list;
            AddColumns(list);
            test::ScopedToolkit tk(&list);
            list.SetDropEnabled(true);
            state.ResumeTiming();
            TkDropFiles(files);
            benchmark::DoNotOptimize(list.GetItemCount());
            state.PauseTiming();
            // Counts right after the call, so the files must be in the list by the time
            // TkDropFiles returns.
            if (list.GetItemCount() != 1000)
                state.SkipWithError("not every file was added");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Drop1000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// Bytes per row of the view next to the track list's own, same texts.
void BM_MemoryPerRow(benchmark::State& state)
{
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto list = std::make_unique<CExListCtrl>();
        AddColumns(*list);
        // Read after the columns are in, so the cost of an empty list is not spread over the rows.
        const std::size_t empty = HeapInUse();
        Fill(*list, kRows);
        const std::size_t viewBytes = HeapInUse() - empty;
        const std::size_t tracksBefore = HeapInUse();
        // The view stays alive until the end of the pass, so none of its memory is freed between
        // the two readings around the track list.
        auto tracks = std::make_unique<CPlaylistCtrlImpl>();
        for (int r = 0; r < kRows; ++r) {
            // Destroyed at the end of each round, so the final reading sees only what the track
            // list keeps.
            TrackInfo track;
            track.path = u"/home/user/Music/Some Artist/Some Album/" + Title(r) + u".flac";
            track.fileName = Title(r) + u".flac";
            track.title = Title(r);
            track.artist = u"Some Artist";
            tracks->Append(track);
        }
        const std::size_t trackBytes = HeapInUse() - tracksBefore;
        // Growth of 20,000,000 bytes would read as 200 per row.
        state.counters["view_bytes_per_row"] = static_cast<double>(viewBytes) / kRows;
        state.counters["tracklist_bytes_per_row"] = static_cast<double>(trackBytes) / kRows;
        (void)before;
    }
}
BENCHMARK(BM_MemoryPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform when constructed. A value
    // already in the environment wins.
    if (::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
