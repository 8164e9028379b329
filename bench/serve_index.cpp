// The tag index of velmar-play --serve over a 20,000-file music folder
// (200 folders of 100 small WAV and DSF files), read through the toolkit's
// readers: the first walk (every file read), a walk again over the kept
// index (nothing read), and a search over it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "core/AppErrorManager.h"
#include "core/TrackInfo.h"
#include "platform/TextConvert.h"
#include "plugins/DsdFixtures.h"
#include "serve/CIndexWalker.h"
#include "serve/CMusicFolder.h"
#include "serve/CTagIndex.h"
#include "serve/SongFields.h"
#include "support/FakeListControl.h"
#include "support/RecordingCallback.h"
#include "toolkit/CPlayerThread.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/ListOperations.h"
#include "toolkit/Toolkit.h"

namespace {

using namespace velmar;
using namespace velmar::serve;
namespace fs = std::filesystem;

constexpr int kFolders = 200;
constexpr int kPerFolder = 100;

// Adds nothing to its base; it gives the factory in Library a player thread to hand out, as these
// benchmarks play nothing.
class IdlePlayer : public CPlayerThread {};

class QuietErrors : public IAppErrorManager {
public:
    void ReportError(const std::u16string&) override {}
};

// Appends the low bytes of v, lowest first, as RIFF fields need: 44100 in 4 bytes becomes 44 AC 00
// 00.
void Le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> SmallWav()
{
    std::vector<std::uint8_t> f = {'R', 'I', 'F', 'F'};
    // 4410 frames of 4 bytes, a tenth of a second at 44100 Hz: 17640 bytes.
    const std::uint32_t data = 4410 * 4;
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data chunk's header make 36.
    Le(f, 36 + data, 4);
    for (char c : std::string("WAVEfmt "))
        f.push_back(static_cast<std::uint8_t>(c));
    // Value and width of each fmt field in file order, led by the chunk size 16. The byte rate
    // 176400 is 44100 * 4, so rate, channels and bits must change together.
    for (auto [v, n] : {std::pair{16, 4}, {1, 2}, {2, 2}, {44100, 4}, {176400, 4}, {4, 2}, {16, 2}})
        Le(f, static_cast<std::uint64_t>(v), n);
    for (char c : std::string("data"))
        f.push_back(static_cast<std::uint8_t>(c));
    Le(f, data, 4);
    f.resize(f.size() + data, 1);
    return f;
}

bool Playable(const fs::path& path)
{
    const std::u16string name = Utf8ToUtf16(path.string());
    return TkIsSupportedFile(name) != 0 && TkIsPlaylistFile(name) == 0;
}

// Only the first track listed for a file goes into the record. With no track it returns false and
// leaves the record untouched.
bool Read(const fs::path& path, SongRecord* song)
{
    std::vector<TrackInfo> tracks;
    ListReadFile(Utf8ToUtf16(path.string()), &tracks);
    if (tracks.empty())
        return false;
    FillRecord(tracks.front(), song);
    return true;
}

struct Library {
    Library()
    {
        // The process id keeps two runs at the same time out of each other's folder.
        root = fs::temp_directory_path() / ("velmar-bench-index-" + std::to_string(::getpid()));
        const std::vector<std::uint8_t> wav = SmallWav();
        // 2822400 / 8 / 100 is 3528 bytes per channel, a hundredth of a second of DSD64.
        const std::vector<std::uint8_t> dsf =
            test::BuildDsf(test::MakeStream(2, 2822400 / 8 / 100, 2822400));
        for (int f = 0; f < kFolders; ++f) {
            const fs::path folder = root / "music" / ("artist " + std::to_string(f)) / "album";
            fs::create_directories(folder);
            for (int t = 0; t < kPerFolder; ++t) {
                // Tracks 3, 7 and so on up to 99 are DSF, so a folder holds 25 DSF and 75 WAV
                // files.
                const bool isDsf = t % 4 == 3;
                test::WriteBytes(
                    folder / ("track " + std::to_string(t) + (isDsf ? ".dsf" : ".wav")),
                    isDsf ? dsf : wav);
            }
        }
        TkSetPlayerThreadFactory([](std::shared_ptr<CPluginCtrl>, std::shared_ptr<CPlaylistCtrl>) {
            return std::make_shared<IdlePlayer>();
        });
        SetAppErrorManager(&errors);
        // The toolkit is handed pointers to this object's members, so a Library must stay where it
        // is until TkTerminate.
        params = {&callback, &list, &view, &window};
        TkInitialize(&params);
    }
    ~Library()
    {
        // Terminating comes first, while the members the toolkit was given still exist. The error
        // manager is unset next, since it points to a member about to be destroyed.
        TkTerminate();
        SetAppErrorManager(nullptr);
        // The error_code form does not throw on a file system error, which in a destructor would
        // end the program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // One whole walk into the index file; the files read.
    std::size_t Walk(const fs::path& file)
    {
        const CMusicFolder music(root / "music");
        CTagIndex index;
        std::string error;
        index.Open(file, music.Root().string(), &error);
        CIndexWalker walker(music, index, Playable, Read);
        // Step is called in batches of 64 until it returns true. The index object is new for each
        // walk, so only the file carries anything over to the next one.
        walker.Start();
        while (!walker.Step(64)) {
        }
        return walker.Read();
    }

    fs::path root;
    QuietErrors errors;
    test::RecordingCallback callback;
    test::FakeListControl list;
    test::FakePlaylistView view;
    int window = 0;
    TkInitParams params;
};

Library& TheLibrary()
{
    // Built on first use and shared by the benchmarks, which call this before their loops, so
    // writing the files is not timed. It is destroyed at program exit.
    static Library library;
    return library;
}

void BM_FirstWalk(benchmark::State& state)
{
    Library& lib = TheLibrary();
    std::size_t read = 0;
    for (auto _ : state) {
        std::error_code ec;
        // Without the old index each pass would be a walk over a kept one. A missing file is no
        // error, and the removal is part of the timed pass.
        fs::remove(lib.root / "first.sqlite", ec);
        read = lib.Walk(lib.root / "first.sqlite");
    }
    state.counters["files"] = static_cast<double>(read);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * read));
}
BENCHMARK(BM_FirstWalk)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WalkAgain(benchmark::State& state)
{
    Library& lib = TheLibrary();
    // This untimed walk fills the index, so the timed ones find it complete.
    lib.Walk(lib.root / "kept.sqlite");
    // Starts at 1 so that a 0 in the counter can only come from a walk.
    std::size_t read = 1;
    for (auto _ : state)
        read = lib.Walk(lib.root / "kept.sqlite");
    state.counters["read"] = static_cast<double>(read);
}
BENCHMARK(BM_WalkAgain)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Search(benchmark::State& state)
{
    Library& lib = TheLibrary();
    // Makes its own index, so the search can be run alone through a filter.
    lib.Walk(lib.root / "search.sqlite");
    CTagIndex index;
    std::string error;
    index.Open(lib.root / "search.sqlite", CMusicFolder(lib.root / "music").Root().string(),
               &error);
    std::size_t found = 0;
    // The slash keeps out "artist 170" to "artist 179". The folders are named in lower case, so a
    // path matches only if case is ignored. The limit of 50000 lies above the 20000 files and cuts
    // nothing off.
    for (auto _ : state)
        found =
            index.Find({{Tag::kAny, TagFilter::Op::kContains, true, "ARTIST 17/"}}, 50000).size();
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
