#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmar {

// The program's per-user folders. Both carry the company and product folder
// names below the XDG base folders.
//   settings: $XDG_CONFIG_HOME (default ~/.config)/VELMAR/VELMAR Audio Player
//   data:     $XDG_DATA_HOME (default ~/.local/share)/VELMAR/VELMAR Audio Player
//   cache:    $XDG_CACHE_HOME (default ~/.cache)/VELMAR/VELMAR Audio Player
// The names come from the version information (CompanyName, ProductName);
// the folders are not created here.
std::filesystem::path ConfigFolder();
std::filesystem::path DataFolder();
std::filesystem::path CacheFolder();

// The folder name of a product name: "VELMAR-AudioPlayer" is spelt with
// blanks; any other name is used as it stands.
std::string ProductFolderName(std::string_view productName);

// Creates the folder and its parents (owner-only for new ones); true when it
// exists afterwards.
bool EnsureFolder(const std::filesystem::path& folder);

}  // namespace velmar
