// Loading a playlist whose files are gone: the read and the missing-entry
// report must stay linear in the number of entries.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "toolkit/PlaylistFile.h"

namespace {

// Writes a playlist whose entries name files that were never created, then times reading it with
// fresh result vectors each round and checks that the missing count equals the entry count. The
// temporary folder is made first and removed after the last round.
void BM_LoadMissingEntries(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string folder = (std::filesystem::temp_directory_path() / "velmar-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path list = std::filesystem::path(folder) / "gone.ppl";
    {
        // The enclosing block closes the stream, so the whole list is on disk before it is read.
        std::ofstream out(list, std::ios::binary);
        for (int i = 0; i < n; ++i)
            out << '"' << folder << "/gone " << i << ".wav\",2,\"t\",\"a\",75,0,74\r\n";
    }
    const std::u16string path = velmar::PathToUtf16(list.string());
    for (auto _ : state) {
        std::vector<velmar::TrackInfo> tracks;
        std::vector<velmar::MissingPlaylistEntry> missing;
        velmar::ReadPlaylistFile(path, nullptr, &tracks, &missing);
        if (missing.size() != static_cast<std::size_t>(n))
            state.SkipWithError("every entry is missing");
        benchmark::DoNotOptimize(missing.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    std::filesystem::remove_all(folder);
}
// The sizes differ by a factor of about 6.1, so linear work should show about that ratio in time.
BENCHMARK(BM_LoadMissingEntries)->Arg(16384)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
