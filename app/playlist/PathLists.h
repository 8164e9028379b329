#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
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

// File names are bytes and need not be UTF-8; inside the GUI a path keeps
// each such byte as the engine's lone surrogate, which Qt's own decoding
// would replace for good. Pure unless said otherwise.
// The command line after the program name (argv as QApplication left it).
QStringList ArgumentPaths(int argc, char** argv);
// A dropped file URL's path from its percent-encoded bytes.
QString DroppedPath(const QUrl& url);
// The file system's name for a path Qt decoded (a file dialog's choice):
// where a part does not exist as Qt spells it, the one entry of its folder
// that Qt shows under that spelling. Reads the folders on the way.
QString ChosenPath(const QString& qtPath);
// The file:// URL of a path, its bytes percent-encoded.
QString FileUrl(const QString& path);
// The text for people to read: a byte that is not text shown as U+FFFD.
QString ShownText(const QString& text);
// Checks on the path's own bytes; they follow symbolic links.
bool IsFolder(const QString& path);
bool IsFile(const QString& path);
// The folder can be listed.
bool CanReadFolder(const QString& path);

}  // namespace velmar
