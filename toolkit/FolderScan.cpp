/*
 * Collects the playable files below a folder by a depth-first walk. FolderWalk recurses through
 * the folders, gathers tracks and playlists in two separate lists and notes inner folders it
 * cannot open in the shared result; its set of visited folders is what ends cycles made by links.
 * TkScanFolder then picks one of the two lists and sorts it, and TkScanFolderReported passes the
 * collected texts to the error manager.
 */
#include "toolkit/FolderScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "core/AppErrorManager.h"
#include "core/EngineStrings.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "sources/CMusicData.h"
#include "toolkit/NaturalCompare.h"
#include "toolkit/PlaylistFile.h"
#include "toolkit/Toolkit.h"

namespace velmar {
namespace {

std::u16string Reason(int error)
{
    return Utf8ToUtf16(std::strerror(error));
}

class FolderWalk {
public:
    explicit FolderWalk(FolderScanResult& result) : result_(result) {}

    // False (with errno) when the folder cannot be opened.
    bool Walk(const std::string& folder)
    {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return false;
        // Device and inode identify the real folder whatever path led here. A folder seen before
        // answers true, because it is no problem to report.
        struct stat self {};
        if (::fstat(::dirfd(dir), &self) != 0 ||
            !walked_.insert({self.st_dev, self.st_ino}).second) {
            ::closedir(dir);
            return true;
        }
        // Inner folders wait until this one is closed, so a deep tree does not pile up open
        // descriptors.
        std::vector<std::string> folders;
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // back() needs a non-empty path; opendir has already failed for an empty one. "/"
            // gives "/x" and "/m" gives "/m/x".
            const std::string path = folder + (folder.back() == '/' ? "" : "/") + std::string(name);
            // The entry's own type spares a stat; a link (followed: a dangling
            // one is skipped) and a file system that gives no type need one.
            bool isFolder = entry->d_type == DT_DIR;
            bool isFile = entry->d_type == DT_REG;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                if (::stat(path.c_str(), &st) != 0)
                    continue;
                isFolder = S_ISDIR(st.st_mode);
                isFile = S_ISREG(st.st_mode);
            }
            if (isFolder)
                folders.push_back(path);
            else if (isFile)
                AddFile(path);
        }
        ::closedir(dir);
        // In name order, so that a folder reached twice is always named by
        // the same path.
        std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
            return NaturalLess(PathToUtf16(a), PathToUtf16(b));
        });
        // Say /m/b links to /m/a: a comes first and its files are named under /m/a, then b is
        // found in walked_ and adds nothing.
        for (const std::string& inner : folders) {
            if (!Walk(inner)) {
                result_.problems.push_back(FormatText(EngineString(kStrCantReadFolder),
                                                      {PathToUtf16(inner), Reason(errno)}));
            }
        }
        return true;
    }

    std::vector<std::u16string> tracks;
    std::vector<std::u16string> playlists;

private:
    void AddFile(const std::string& bytes)
    {
        const std::u16string path = PathToUtf16(bytes);
        // Tested apart from playability: a .ppl in any letter case goes to the playlists even if
        // the toolkit also calls it supported.
        const bool ours = EqualsNoCase(PathExtension(path), u"ppl");
        const bool playable = TkIsSupportedFile(path) != 0;
        if (!ours && !playable)
            return;
        // Whether it opens is learnt when its header is read.
        (ours ? playlists : tracks).push_back(path);
    }

    FolderScanResult& result_;
    std::set<std::pair<dev_t, ino_t>> walked_;
};

}  // namespace

FolderScanResult TkScanFolder(const std::u16string& folder)
{
    FolderScanResult result;
    FolderWalk walk(result);
    if (!walk.Walk(Utf16ToPath(folder))) {
        result.unreadable = Reason(errno);
        return result;
    }
    // A single track anywhere in the tree drops all the playlists found.
    std::vector<std::u16string>& chosen = walk.tracks.empty() ? walk.playlists : walk.tracks;
    std::sort(chosen.begin(), chosen.end(), NaturalLess);
    result.files = std::move(chosen);
    return result;
}

std::vector<std::u16string> TkScanFolderReported(const std::u16string& folder)
{
    FolderScanResult result = TkScanFolder(folder);
    for (const std::u16string& problem : result.problems)
        AppErrorManager().ReportError(problem);
    if (!result.unreadable.empty()) {
        AppErrorManager().ReportError(
            FormatText(EngineString(kStrCantReadFolder), {folder, result.unreadable}));
    }
    // A plain return of a local's member would copy it, so std::move hands the list over. It is
    // empty when the folder itself could not be opened.
    return std::move(result.files);
}

}  // namespace velmar
