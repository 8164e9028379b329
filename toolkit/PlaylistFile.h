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

// One line without its line end, quoting path, title and artist. When one
// of the three holds a line end (CR or LF), all three are written with CR
// as \r, LF as \n and a backslash as \\, and the record gets an eighth
// field "esc" that tells the reader to restore them; any other record is
// the plain seven fields.
std::string FormatPlaylistLine(const TrackInfo& track);

// A record whose file did not open while a playlist was read.
struct MissingPlaylistEntry {
    std::u16string path;
    SourceResult code = SourceResult::Ok;  // the source's open result
    bool url = false;                      // an entry of another list naming a URL, no file
};

// Every track of the file at path as the list shows it (a cue sheet gives
// its tracks, any other file its one track), appended to tracks; the
// source's open result (SourceResult::Ok, or the reason nothing was added);
// failedPath, when given, gets the file the open failed on where that is
// another one (a cue sheet's audio file). Any thread.
SourceResult ReadTracksOfFile(const std::u16string& path,
                              const std::shared_ptr<CPluginCtrl>& plugins,
                              std::vector<TrackInfo>* tracks, std::u16string* failedPath = nullptr);

// True for the playlist files we read: .ppl and the .m3u, .m3u8 and .pls
// lists of other players.
bool IsPlaylistFileName(std::u16string_view path);

// Reads the file's records; each one's file is opened again for its type
// name and format, and lines whose file does not open are left out (and
// listed in missing, once per path, when given). A relative path in a record
// is taken from the playlist's own folder. An .m3u, .m3u8 or .pls list adds
// every track of each entry's file; its URLs are listed in missing. False
// when the file cannot be read.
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
// one is complete. A name ending in .m3u8 gets an m3u8 list, any other our
// own records. The paths of tracks the format cannot hold go to leftOut
// (an m3u8 list holds no line end and only UTF-8 names; ours holds any
// path). False (with a reason) when anything failed.
bool WritePlaylistFile(const std::u16string& path, const std::vector<TrackInfo>& tracks,
                       std::string* error = nullptr,
                       std::vector<std::u16string>* leftOut = nullptr);

}  // namespace velmar
