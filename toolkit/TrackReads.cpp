/*
 * Reads the tracks of many files into slots set aside per file, then joins the slots in the order
 * of the paths, so thread timing cannot change the result. Each file's outcome stays in its own
 * record, and one that fails or brings no tracks adds nothing to the joined list. The track count
 * in that record decides whether the join takes a file's slot.
 */
#include "toolkit/TrackReads.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <thread>

#include "platform/TextConvert.h"
#include "toolkit/ParallelRows.h"
#include "toolkit/PlaylistFile.h"

namespace velmar {
namespace {

// Below this many files a second thread costs more than it saves.
constexpr std::size_t kFilesForThreads = 256;
// Past this many, more readers only queue on the same disk.
constexpr unsigned kMaxReaders = 8;

bool IsFolder(const std::u16string& path)
{
    // stat follows links, so a link to a folder counts as one. A path it cannot examine gives
    // false and goes on to the reader, which sets the result.
    struct stat st {};
    return ::stat(Utf16ToPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One file: its first track in its own slot (most files have one), any
// further ones beside it.
void ReadOne(const std::u16string& path, const std::shared_ptr<CPluginCtrl>& plugins,
             TrackInfo& first, std::vector<TrackInfo>& more, TrackRead& read)
{
    try {
        if (IsFolder(path)) {
            read.result = SourceResult::CannotOpen;
            return;
        }
        std::vector<TrackInfo> got;
        read.result = ReadTracksOfFile(path, plugins, &got, &read.failed);
        read.count = got.size();
        if (got.empty())
            return;
        first = std::move(got.front());
        more.assign(std::make_move_iterator(got.begin() + 1), std::make_move_iterator(got.end()));
    } catch (const std::bad_alloc&) {
        // Running out of memory costs only this file. The zero count makes the join skip its slot,
        // even if a track was already moved there.
        read.result = SourceResult::NoMemory;
        read.count = 0;
        more.clear();
    }
}

unsigned ReaderCount(std::size_t files)
{
    if (files < kFilesForThreads)
        return 1;
    // hardware_concurrency may return 0. With 8 cores, 256 files get 2 readers and 1024 or more
    // get 8.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(
        std::min<std::size_t>({cores, kMaxReaders, files / (kFilesForThreads / 2)}));
}

}  // namespace

TrackReads ReadTracksOfFiles(std::span<const std::u16string* const> paths,
                             const std::shared_ptr<CPluginCtrl>& plugins)
{
    const std::size_t n = paths.size();
    TrackReads out;
    out.files.resize(n);
    std::vector<TrackInfo> slots(n);
    std::vector<std::vector<TrackInfo>> more(n);
    // Row i writes only to index i of vectors already at full size, so the readers need no lock.
    ForEachRowInParallel(n, ReaderCount(n), [&](std::size_t i) {
        ReadOne(*paths[i], plugins, slots[i], more[i], out.files[i]);
    });

    const bool oneEach = std::all_of(more.begin(), more.end(),
                                     [](const std::vector<TrackInfo>& m) { return m.empty(); });
    if (oneEach) {
        // Files that brought nothing leave no hole.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (out.files[i].count == 0)
                continue;
            // Counts 1, 0, 1 move slot 2 to slot 1; the test avoids moving a track onto itself.
            if (kept != i)
                slots[kept] = std::move(slots[i]);
            ++kept;
        }
        slots.resize(kept);
        out.tracks = std::move(slots);
        return out;
    }
    std::size_t total = 0;
    for (const TrackRead& read : out.files)
        total += read.count;
    out.tracks.reserve(total);
    for (std::size_t i = 0; i < n; ++i) {
        if (out.files[i].count == 0)
            continue;
        out.tracks.push_back(std::move(slots[i]));
        std::move(more[i].begin(), more[i].end(), std::back_inserter(out.tracks));
    }
    return out;
}

}  // namespace velmar
