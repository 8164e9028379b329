#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/SourceResult.h"
#include "core/TrackInfo.h"

namespace velmar {

class CPluginCtrl;

// How one file's reading went.
struct TrackRead {
    SourceResult result = SourceResult::Ok;
    std::u16string failed;  // the file the failure names when it is another one
    std::size_t count = 0;  // tracks it brought
};

// The tracks of files (no playlists), file after file in the given order,
// with one record per file. Many files are read by several threads at once
// (their headers are small and the disk answers faster to several), with the
// same result as reading them in turn. A folder is refused as a file that
// cannot be opened. Any thread; nothing is reported.
struct TrackReads {
    std::vector<TrackInfo> tracks;
    std::vector<TrackRead> files;
};
TrackReads ReadTracksOfFiles(std::span<const std::u16string* const> paths,
                             const std::shared_ptr<CPluginCtrl>& plugins);

}  // namespace velmar
