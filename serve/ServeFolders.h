#pragma once

// Where the daemon finds its folders when it is not told.

#include <filesystem>
#include <string_view>

namespace velmar::serve {

// XDG_MUSIC_DIR of a user-dirs.dirs text ("$HOME/Music" with $HOME put in);
// empty when the text names none. Pure.
std::filesystem::path MusicFolderOf(std::string_view userDirs, const std::filesystem::path& home);

// The user's music folder: XDG_MUSIC_DIR of $XDG_CONFIG_HOME/user-dirs.dirs,
// else ~/Music.
std::filesystem::path DefaultMusicFolder();

// $XDG_RUNTIME_DIR/velmar/mpd.socket; empty when XDG_RUNTIME_DIR is unset.
std::filesystem::path DefaultSocketPath();

}  // namespace velmar::serve
