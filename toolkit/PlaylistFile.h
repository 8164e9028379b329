#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// Reads the file's records; each one's file is opened again for its type
// name and format, and lines whose file does not open are left out.
// False when the file cannot be read.
bool ReadPlaylistFile(const std::u16string& path, const std::shared_ptr<CPluginCtrl>& plugins,
                      std::vector<TrackInfo>* tracks);
// The reading half without opening the files: records of text already read.
std::vector<TrackInfo> ParsePlaylistText(std::string_view text);

// Writes the tracks through a temporary file in the same folder, flushed to
// disk and renamed over the target, so the old file stays whole until the new
// one is complete. False (with a reason) when anything failed.
bool WritePlaylistFile(const std::u16string& path, const std::vector<TrackInfo>& tracks,
                       std::string* error = nullptr);

}  // namespace velmar
