#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/TrackInfo.h"

namespace velmar {

// The tracks one path given to the list brought.
struct FileTracks {
    std::u16string path;
    std::vector<TrackInfo> tracks;
};

// A key that is equal for two paths exactly when they name the same file.
using FileIdentity = std::function<std::u16string(const std::u16string&)>;

// When a cue sheet and the image it plays come in together (one folder, one
// drop, one selection), the image's own entry is left out: its music is in
// the sheet's tracks already and would play twice. Every file a sheet's
// tracks play counts, so a sheet with one file per track takes those files
// in too. Pure: files are compared only through their identity.
void LeaveOutSheetImages(std::vector<FileTracks>& files, const FileIdentity& identity);

// Device and inode; a path that cannot be looked up is its own text.
std::u16string FileIdentityOf(const std::u16string& path);

}  // namespace velmar
