#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmar {

// The list operations behind the toolkit calls; user-interface thread only,
// with the toolkit initialised.

struct TrackInfo;
struct MissingPlaylistEntry;
class CPlaylistCtrlImpl;

// The tracks of one file inserted at `at` (at the front when negative); the
// number added. A file that does not open is reported and adds nothing.
std::int32_t ListAddFile(const std::u16string& path, std::int32_t at);
// Opens one file and appends its tracks to `tracks`; the number read. A file
// that does not open is reported and adds nothing.
std::int32_t ListReadFile(const std::u16string& path, std::vector<TrackInfo>* tracks);
// The tracks of the paths in their order, playlists read and reported; an
// image whose cue sheet is among the paths adds only the sheet's tracks.
std::vector<TrackInfo> ListReadFiles(const std::vector<std::u16string>& paths);
// Rows and tracks for the records as one block at `at` (clamped into the
// list): one run of rows, one play-order rebuild, the modified flag set.
// The number inserted.
std::int32_t ListInsertTracks(std::vector<TrackInfo> tracks, std::int32_t at);
// Paths in natural order; playlists among them add their records.
std::int32_t ListAddFileList(std::vector<std::u16string> paths, std::int32_t at);
// The groups one after another, each in natural order, read as one selection.
std::int32_t ListAddFileGroups(std::vector<std::vector<std::u16string>> groups, std::int32_t at);
std::int32_t ListRemoveSelected(bool fromKey);
void ListMoveSelected(std::int32_t target);

// What the toolkit calls over the list share.

CPlaylistCtrlImpl& ListTracks();
// Tells the callback that the list changed (kind 0 rows, 1 and 2 the mode).
void ListChanged(std::int32_t kind);
// 0 when the CD mode stayed, 1 when it came on, 2 when it went off.
std::int32_t ListCdChangeKind();
// Reorder and drop go back on for a list of files.
void ListStartFresh();
// One run of rows for the tracks (rows only); answers where the run went.
std::int32_t ListInsertRows(std::int32_t at, const std::vector<TrackInfo>& tracks);
// Every row and track gone.
void ListEmpty();
bool IsPlaylistPath(const std::u16string& path);
void ReportCantOpen(const std::u16string& path);
// A playlist's entries whose files are gone or damaged: one message each
// for a few, one message with the count and the first few for more. URLs
// of other players' lists get a message each.
void ReportMissing(const std::u16string& playlist,
                   const std::vector<MissingPlaylistEntry>& missing);

}  // namespace velmar
