// Adding a large library through the list operations: Add file list over
// 10,000 generated WAV and DSF files (shuffle off and on), loading a
// 10,000-track playlist, and opening the sources alone, which is where most
// of the time goes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "core/AppErrorManager.h"
#include "platform/TextConvert.h"
#include "plugins/DsdFixtures.h"
#include "sources/MusicDataFactory.h"
#include "support/FakeListControl.h"
#include "support/RecordingCallback.h"
#include "toolkit/CPlayerThread.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/FileDialogs.h"
#include "toolkit/PlaylistFile.h"
#include "toolkit/Toolkit.h"

namespace {

using namespace velmar;
namespace fs = std::filesystem;

// A quarter of these become DSF files, so one pass opens 7,500 WAV and 2,500 DSF files.
constexpr int kFiles = 10000;

// Takes every command and does nothing.
class IdlePlayer : public CPlayerThread {};

// Keeps error reports off the screen while the clock runs.
class QuietErrors : public IAppErrorManager {
public:
    void ReportError(const std::u16string&) override { ++count; }
    int count = 0;
};

// Answers file dialogs at once from a preset path, so list operations that ask for a file run
// without a user.
class PlaylistDialog : public ITkFileDialogs {
public:
    bool OpenMany(const FileDialogRequest&, std::vector<std::u16string>*) override { return false; }
    bool OpenOne(const FileDialogRequest&, std::u16string* p) override
    {
        *p = path;
        return true;
    }
    bool SaveOne(const FileDialogRequest&, std::u16string* p) override
    {
        *p = path;
        return true;
    }
    std::u16string path;
};

// Appends the low bytes of v, least significant first, as RIFF fields need: Le(out, 44100, 4) adds
// 44 AC 00 00 in hex.
void Le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Builds a tenth of a second of 16-bit stereo at 44.1 kHz: 17,640 data bytes behind a 44-byte
// header. The file is kept this small so that opening outweighs reading.
std::vector<std::uint8_t> SmallWav()
{
    std::vector<std::uint8_t> f = {'R', 'I', 'F', 'F'};
    const std::uint32_t data = 44100 * 4 / 10;
    // The RIFF size leaves out its own 8-byte chunk head, hence 36 + 17,640 = 17,676 for a file of
    // 17,684 bytes.
    Le(f, 36 + data, 4);
    for (char c : std::string("WAVEfmt "))
        f.push_back(static_cast<std::uint8_t>(c));
    // Value and width of each fmt field in file order: chunk size, PCM tag, channels, sample rate,
    // bytes per second (44100 * 4), bytes per frame, bits per sample.
    for (auto [v, n] : {std::pair{16, 4}, {1, 2}, {2, 2}, {44100, 4}, {176400, 4}, {4, 2}, {16, 2}})
        Le(f, static_cast<std::uint64_t>(v), n);
    for (char c : std::string("data"))
        f.push_back(static_cast<std::uint8_t>(c));
    Le(f, data, 4);
    f.resize(f.size() + data, 1);
    return f;
}

// The library, the playlist of it and a running toolkit, made once.
struct Library {
    Library()
    {
        // The process id keeps two runs at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("velmar-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const std::vector<std::uint8_t> wav = SmallWav();
        const std::vector<std::uint8_t> dsf =
            test::BuildDsf(test::MakeStream(2, 2822400 / 8 / 10, 2822400));
        std::vector<TrackInfo> tracks;
        for (int i = 0; i < kFiles; ++i) {
            // Files 3, 7, 11 and so on are DSF, which mixes the two readers evenly through the
            // list.
            const bool isDsf = i % 4 == 3;
            const fs::path path =
                folder / ("track " + std::to_string(i) + (isDsf ? ".dsf" : ".wav"));
            test::WriteBytes(path, isDsf ? dsf : wav);
            paths.push_back(Utf8ToUtf16(path.string()));
            TrackInfo t;
            t.path = paths.back();
            t.sourceKind = isDsf ? 4 : 2;
            t.title = u"Track";
            tracks.push_back(t);
        }
        playlist = Utf8ToUtf16((folder / "library.ppl").string());
        WritePlaylistFile(playlist, tracks);

        TkSetPlayerThreadFactory([](std::shared_ptr<CPluginCtrl>, std::shared_ptr<CPlaylistCtrl>) {
            return std::make_shared<IdlePlayer>();
        });
        SetAppErrorManager(&errors);
        TkSetFileDialogs(&dialog);
        // The load benchmark gets its playlist through this path, so it must be the file written
        // above.
        dialog.path = playlist;
        params = {&callback, &list, &view, &window};
        TkInitialize(&params);
    }
    // The toolkit goes down first, while the members it was given pointers to still exist; the
    // global pointers to dialog and errors are cleared before those members die.
    ~Library()
    {
        TkTerminate();
        TkSetFileDialogs(nullptr);
        SetAppErrorManager(nullptr);
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        fs::remove_all(folder, ec);
    }

    fs::path folder;
    std::vector<std::u16string> paths;
    std::u16string playlist;
    QuietErrors errors;
    PlaylistDialog dialog;
    test::RecordingCallback callback;
    test::FakeListControl list;
    test::FakePlaylistView view;
    int window = 0;
    // Holds the addresses of the members above, so a Library must stay where it was built and not
    // be copied.
    TkInitParams params;
};

Library& TheLibrary()
{
    // Built on the first call, which each benchmark makes before its loop, so writing 10,000 files
    // is never timed.
    static Library library;
    return library;
}

void BM_AddFileList(benchmark::State& state)
{
    Library& lib = TheLibrary();
    TkSetShuffle(state.range(0) != 0);
    (*TkGetPlaylist())->SetShuffle(state.range(0) != 0, -1);
    for (auto _ : state) {
        // Emptying the list left by the previous iteration is not part of the measured add.
        state.PauseTiming();
        TkNewPlaylist();
        state.ResumeTiming();
        std::int32_t added = 0;
        TkAddFileList(lib.paths, &added);
        // A file that was left out would make the add look faster than it is.
        if (added != kFiles)
            state.SkipWithError("not every file was added");
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddFileList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPlaylist(benchmark::State& state)
{
    TheLibrary();
    TkSetShuffle(false);
    (*TkGetPlaylist())->SetShuffle(false, -1);
    for (auto _ : state) {
        // The list is not emptied in between, so the exact count below also requires that a load
        // replaces the old tracks and does not append to them.
        TkLoadPlaylist();
        if ((*TkGetPlaylist())->GetCount() != kFiles)
            state.SkipWithError("not every track was loaded");
    }
    state.counters["tracks/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadPlaylist)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sources alone: create, open and describe each file, no list work.
void BM_OpenSourcesOnly(benchmark::State& state)
{
    Library& lib = TheLibrary();
    for (auto _ : state) {
        for (const std::u16string& path : lib.paths) {
            // A new source for each file, with the plug-ins of the running toolkit, so
            // TheLibrary() has to come first.
            auto source = CreateSourceForFile(path, Toolkit().plugins);
            OpenParams params;
            params.path = path;
            TrackInfo info;
            if (source->Open(params) == SourceResult::Ok)
                source->GetTrackInfo(0, &info);
            // Keeps the compiler from dropping the work behind a result nobody reads.
            benchmark::DoNotOptimize(info.length);
        }
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenSourcesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
