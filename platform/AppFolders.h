#pragma once

#include <filesystem>

namespace velmar {

// The program's per-user folders. Both carry the company and product folder
// names below the XDG base folders.
//   settings: $XDG_CONFIG_HOME (default ~/.config)/VELMAR/VELMAR Audio Player
//   data:     $XDG_DATA_HOME (default ~/.local/share)/VELMAR/VELMAR Audio Player
// The folders are not created here.
std::filesystem::path ConfigFolder();
std::filesystem::path DataFolder();

// Creates the folder and its parents (owner-only for new ones); true when it
// exists afterwards.
bool EnsureFolder(const std::filesystem::path& folder);

}  // namespace velmar
