// Feeds arbitrary bytes to the readers of other players' lists and to the
// path conversion: nothing may crash, every name must come back byte for
// byte, and an m3u8 written from the entries must read back to them.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextConvert.h"
#include "sources/ForeignPlaylist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (velmar::Utf16ToPath(velmar::PathToUtf16(text)) != text)
        std::abort();

    for (const bool utf8 : {false, true}) {
        const velmar::ForeignPlaylistEntries m3u = velmar::ParseM3u(bytes, utf8);
        std::vector<velmar::TrackInfo> tracks;
        for (const std::u16string& file : m3u.files) {
            velmar::TrackInfo track;
            track.path = file;
            tracks.push_back(track);
        }
        std::vector<std::u16string> leftOut;
        const std::string written = velmar::FormatM3u8(tracks, &leftOut);
        const velmar::ForeignPlaylistEntries again = velmar::ParseM3u(
            std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()), true);
        // What was written reads back as written (names starting with '#' or
        // holding a URL read otherwise and are not compared).
        std::size_t at = 0;
        for (const velmar::TrackInfo& track : tracks) {
            if (std::find(leftOut.begin(), leftOut.end(), track.path) != leftOut.end())
                continue;
            if (track.path.front() == u'#' || velmar::IsOtherUrl(track.path) ||
                track.path.rfind(u"file://", 0) == 0 || track.path.rfind(u"FILE://", 0) == 0)
                return 0;
            if (at >= again.files.size() || again.files[at] != track.path)
                std::abort();
            ++at;
        }
    }
    velmar::ParsePls(bytes);
    return 0;
}
