#pragma once

// Turns the command line's inputs into the paths handed to the toolkit, with
// a reason for every input that cannot be used. Runs on the main thread,
// after the toolkit has started (it asks which files the toolkit plays).

#include <filesystem>
#include <string>
#include <vector>

namespace velmar {

struct InputPaths {
    // One group per usable input, in the order given (the toolkit sorts the
    // paths of one call, so each group is added by a call of its own).
    std::vector<std::vector<std::u16string>> groups;
    std::vector<std::string> problems;  // one message text each (no program prefix)
};

InputPaths CollectInputs(const std::vector<std::string>& inputs);

// A folder's playable files at any depth, in natural order. Playlists in it
// count only when the folder holds no playable file itself, so a folder with
// its own tracks and a playlist of them adds every track once.
std::vector<std::u16string> FolderContents(const std::filesystem::path& folder);

}  // namespace velmar
