#include "app/playlist/PathLists.h"

#include <QFileInfo>
#include <algorithm>

#include "toolkit/FolderScan.h"
#include "toolkit/NaturalCompare.h"
#include "toolkit/Toolkit.h"

namespace velmar {

std::vector<std::u16string> FolderTracks(const QString& folder)
{
    // The engine's walk: linked folders once each, our own playlists only
    // where no track is, folders and files it cannot read reported.
    return TkScanFolderReported(folder.toStdU16String());
}

std::vector<std::u16string> ExpandFolders(const QStringList& paths)
{
    std::vector<std::u16string> out;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            std::vector<std::u16string> found = FolderTracks(path);
            // Nothing to play: the toolkit reports the folder as it is.
            if (found.empty())
                found.push_back(path.toStdU16String());
            out.insert(out.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
        } else {
            out.push_back(path.toStdU16String());
        }
    }
    return out;
}

std::vector<std::vector<std::u16string>> OrderKeepingRuns(const std::vector<std::u16string>& paths)
{
    std::vector<std::vector<std::u16string>> runs;
    for (const std::u16string& path : paths) {
        // A path that sorts before the run's last one starts a new run; equal
        // ones keep their place in the toolkit's stable sort.
        if (runs.empty() || NaturalLess(path, runs.back().back()))
            runs.emplace_back();
        runs.back().push_back(path);
    }
    return runs;
}

std::u16string JoinPathList(const QStringList& paths)
{
    return paths.join(QChar(u'\0')).toStdU16String();
}

QStringList SplitPathList(const QString& text)
{
    QStringList paths = text.split(QChar(u'\0'), Qt::SkipEmptyParts);
    return paths;
}

}  // namespace velmar
