#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TrackInfo.h"

namespace velmar {

// The tracks one path given to the list brought: a run of the shared track
// vector, the runs one after another in path order.
struct FileTracks {
    std::u16string_view path;
    std::size_t first = 0;
    std::size_t count = 0;
};

// A key that is equal for two paths exactly when they name the same file.
using FileIdentity = std::function<std::u16string(const std::u16string&)>;

// When a cue sheet and the image it plays come in together (one folder, one
// drop, one selection), the image's own entry is left out: its music is in
// the sheet's tracks already and would play twice. Every file a sheet's
// tracks play counts, so a sheet with one file per track takes those files
// in too. The images' entries leave files and their runs leave tracks; the
// runs left keep their order and are numbered anew. Pure: files are compared
// only through their identity.
void LeaveOutSheetImages(std::vector<FileTracks>& files, std::vector<TrackInfo>& tracks,
                         const FileIdentity& identity);

// Device and inode; a path that cannot be looked up is its own text.
std::u16string FileIdentityOf(const std::u16string& path);

}  // namespace velmar
