// Feeds arbitrary bytes to the playlist reader, and checks that every record
// it finds is written and read back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "toolkit/PlaylistFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<velmar::TrackInfo> tracks = velmar::ParsePlaylistText(text);
    for (const velmar::TrackInfo& track : tracks) {
        const std::vector<velmar::TrackInfo> again =
            velmar::ParsePlaylistText(velmar::FormatPlaylistLine(track));
        if (again.size() != 1 || again[0].path != track.path || again[0].title != track.title ||
            again[0].artist != track.artist || again[0].sourceKind != track.sourceKind ||
            again[0].length != track.length || again[0].startFrame != track.startFrame ||
            again[0].endFrame != track.endFrame)
            std::abort();
    }
    return 0;
}
