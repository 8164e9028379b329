#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmar {

// The list operations behind the toolkit calls; user-interface thread only,
// with the toolkit initialised.

struct TrackInfo;

// The tracks of one file inserted at `at` (at the front when negative); the
// number added. A file that does not open is reported and adds nothing.
std::int32_t ListAddFile(const std::u16string& path, std::int32_t at);
// Opens one file and appends its tracks to `tracks`; the number read. A file
// that does not open is reported and adds nothing.
std::int32_t ListReadFile(const std::u16string& path, std::vector<TrackInfo>* tracks);
// Rows and tracks for the records as one block at `at` (clamped into the
// list): one run of rows, one play-order rebuild, the modified flag set.
// The number inserted.
std::int32_t ListInsertTracks(std::vector<TrackInfo> tracks, std::int32_t at);
// Paths in natural order; playlists among them add their records.
std::int32_t ListAddFileList(std::vector<std::u16string> paths, std::int32_t at);
std::int32_t ListRemoveSelected(bool fromKey);
void ListMoveSelected(std::int32_t target);

class ICdromTransport;
// Makes the drive access of Open audio CD; tests put a drive of their own in
// place (nullptr restores the system's).
using CdTransportFactory = std::function<std::unique_ptr<ICdromTransport>()>;
void TkSetCdTransportFactory(CdTransportFactory factory);

}  // namespace velmar
