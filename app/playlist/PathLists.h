#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace velmar {

// How the GUI turns paths given to it (command line, a second start, a drop,
// Add folder) into what the toolkit adds. GUI thread, toolkit initialised
// (the toolkit says which files play); no other state.

// A folder's playable files at any depth in natural order; its playlists
// only when it holds no playable file, so a folder with its tracks and a
// playlist of them adds every track once.
std::vector<std::u16string> FolderTracks(const QString& folder);

// Each folder among the paths replaced in place by its tracks; a folder
// without any stays, so that the toolkit reports it; other paths stay as
// they are.
std::vector<std::u16string> ExpandFolders(const QStringList& paths);

// The paths cut into runs that the toolkit's natural-order sort of one call
// leaves as they are, so adding the runs one after another keeps the order
// given. Pure.
std::vector<std::vector<std::u16string>> OrderKeepingRuns(const std::vector<std::u16string>& paths);

// A list between two instances: the paths joined with NUL, which no path can
// hold, and split again. Pure.
std::u16string JoinPathList(const QStringList& paths);
QStringList SplitPathList(const QString& text);

}  // namespace velmar
