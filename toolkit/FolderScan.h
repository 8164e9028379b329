#pragma once

#include <string>
#include <vector>

namespace velmar {

// What a folder given to play holds.
struct FolderScanResult {
    // Playable files at any depth, in natural order. Our own playlists
    // (.ppl) count only when the folder holds no playable file, so a folder
    // with its tracks and a playlist of them adds every track once; other
    // players' lists are not expanded by a scan.
    std::vector<std::u16string> files;
    // One text each for a folder inside that cannot be read, with the
    // reason; a file that will not open is told when its header is read.
    std::vector<std::u16string> problems;
    // The folder itself cannot be read; why (the system's text), else empty.
    std::u16string unreadable;
};

// Walks the folder, following symbolic links to folders and files; each real
// folder is walked once, so a link back up or a second link to the same
// folder adds nothing twice. Any thread, with the toolkit initialised (it
// asks which files the toolkit plays); no locks of its own.
FolderScanResult TkScanFolder(const std::u16string& folder);

// The same walk for a front end with an error window: each problem, and a
// folder that cannot be read, goes to the error manager; the files are
// returned.
std::vector<std::u16string> TkScanFolderReported(const std::u16string& folder);

}  // namespace velmar
