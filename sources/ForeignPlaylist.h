#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/TrackInfo.h"

namespace velmar {

// Playlists of other players: .m3u, .m3u8 and .pls. Pure text work: no file
// is opened here and no thread or lock is involved.

enum class ForeignPlaylistKind { None, M3u, M3u8, Pls };

// By the path's extension (any letter case).
ForeignPlaylistKind ForeignPlaylistKindOf(std::u16string_view path);

struct ForeignPlaylistEntries {
    // File entries in play order as written: absolute, relative to the
    // list's folder, or decoded from a file:// URL (then absolute).
    std::vector<std::u16string> files;
    // Entries of another URL scheme, each once, in the order first met.
    std::vector<std::u16string> urls;
};

// The entries of an .m3u/.m3u8 list: lines starting with '#' (#EXTM3U,
// #EXTINF and comments) and empty lines are skipped, a byte order mark and
// CR LF line ends are accepted. An .m3u8 without a mark is UTF-8; an .m3u
// without a mark follows the cue sheets' text rule.
ForeignPlaylistEntries ParseM3u(std::span<const std::uint8_t> bytes, bool utf8);
// The FileN= entries of a .pls list in the order of N (lower N first; the
// first of a repeated N counts). Keys are matched in any letter case.
ForeignPlaylistEntries ParsePls(std::span<const std::uint8_t> bytes);

// A file:// URL's path, percent-decoded (a host other than empty or
// "localhost" is no local file: empty then). Other text is returned as it is.
std::u16string FileUrlToPath(std::u16string_view url);
// True for "scheme://..." where scheme is letters, digits, '+', '-' or '.'
// beginning with a letter, and scheme is not "file".
bool IsOtherUrl(std::u16string_view entry);

// An .m3u8 list of the tracks: UTF-8 without a mark, "#EXTM3U", then per
// entry "#EXTINF:seconds,artist - title" and the path. Consecutive tracks of
// one file (the tracks of an image) become one entry for the file, which is
// all the format can say of them. Tracks whose path cannot be written (a
// line end in it, or bytes that are not UTF-8) are left out and their paths
// listed in leftOut.
std::string FormatM3u8(std::span<const TrackInfo> tracks, std::vector<std::u16string>* leftOut);

}  // namespace velmar
