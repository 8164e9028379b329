#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/SourceResult.h"
#include "core/TrackInfo.h"

namespace velmar {

class CPluginCtrl;

// The fields of one playlist line: at most 8, stopping at a stray quote.
// Quoting is already undone.
std::vector<std::u16string> SplitPlaylistLine(std::u16string_view line);

// A 7-field record as read from a line; false for any other line or a
// number that is not one.
bool ParsePlaylistRecord(std::u16string_view line, TrackInfo* track);

// One line without its line end, quoting path, title and artist.
std::string FormatPlaylistLine(const TrackInfo& track);

// A record whose file did not open while a playlist was read.
struct MissingPlaylistEntry {
    std::u16string path;
    SourceResult code = SourceResult::Ok;  // the source's open result
};

// Reads the file's records; each one's file is opened again for its type
// name and format, and lines whose file does not open are left out (and
// listed in missing, once per path, when given). A relative path in a record
// is taken from the playlist's own folder. False when the file cannot be read.
bool ReadPlaylistFile(const std::u16string& path, const std::shared_ptr<CPluginCtrl>& plugins,
                      std::vector<TrackInfo>* tracks,
                      std::vector<MissingPlaylistEntry>* missing = nullptr);
// A record's path as read from the playlist at playlistPath: relative paths
// are resolved against the playlist's folder. Pure.
std::u16string ResolvePlaylistEntry(const std::u16string& playlistPath,
                                    const std::u16string& entry);
// The reading half without opening the files: records of text already read.
std::vector<TrackInfo> ParsePlaylistText(std::string_view text);

// Writes the tracks (their paths made absolute, so the file loads from
// anywhere) through a temporary file in the same folder, flushed to
// disk and renamed over the target, so the old file stays whole until the new
// one is complete. False (with a reason) when anything failed.
bool WritePlaylistFile(const std::u16string& path, const std::vector<TrackInfo>& tracks,
                       std::string* error = nullptr);

}  // namespace velmar
