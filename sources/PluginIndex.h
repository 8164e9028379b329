#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// What a run learnt of one module of the Plugin folder: the file (by its
// identity, so that a module replaced or touched is learnt anew) and the
// extension text its plug-in gave, or that it gave none (not loadable).
struct PluginIndexModule {
    std::string name;  // file name in the folder
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool usable = false;
    std::u16string extensions;
};

// The modules of one folder, in name order. Kept between runs so that a run
// maps only the module its files need.
struct PluginIndex {
    std::string folder;
    std::vector<PluginIndexModule> modules;
};

// The module files of the folder as they are now (name and identity, in name
// order); nullopt when the folder cannot be read.
std::optional<std::vector<PluginIndexModule>> ScanPluginFolder(const std::filesystem::path& folder);

// The index says what the folder holds: the same files, each the same file.
bool IndexMatches(const PluginIndex& index, const std::filesystem::path& folder,
                  const std::vector<PluginIndexModule>& now);

// The module a whole load of the folder would give the extension to (the
// later module of the same extension text taking an earlier one's place, the
// first whose list holds the extension answering); nullopt when none.
std::optional<std::string> IndexedModuleFor(const PluginIndex& index,
                                            std::u16string_view extension);

std::string FormatPluginIndex(const PluginIndex& index);
// Nullopt for a text that is not a whole index.
std::optional<PluginIndex> ParsePluginIndex(std::string_view text);

// The index file of this user.
std::filesystem::path PluginIndexPath();

}  // namespace velmar
