/*
 * Removes files from a batch when a cue sheet in the same batch plays them already. One pass
 * gathers the identities of the files behind the sheets' tracks, a second closes the gaps in files
 * and tracks in place.
 */
#include "toolkit/SheetImages.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "platform/PathParts.h"
#include "platform/TextConvert.h"

namespace velmar {
namespace {

bool IsSheet(std::u16string_view path)
{
    return EqualsNoCase(PathExtension(path), u"cue");
}

}  // namespace

void LeaveOutSheetImages(std::vector<FileTracks>& files, std::vector<TrackInfo>& tracks,
                         const FileIdentity& identity)
{
    std::unordered_set<std::u16string> images;
    for (const FileTracks& file : files) {
        if (!IsSheet(file.path))
            continue;
        std::u16string last;
        for (std::size_t i = file.first; i < file.first + file.count; ++i) {
            // The tracks of one image come in a row: each path is looked up once.
            if (tracks[i].path != last)
                images.insert(identity(tracks[i].path));
            last = tracks[i].path;
        }
    }
    if (images.empty())
        return;
    // Runs only ever move towards the front, so the forward move is correct even where source and
    // target overlap. With a sheet at 0 (3 tracks), its image at 3 (1) and another file at 4 (1),
    // the last run moves to 3 and 4 tracks remain.
    std::size_t keptFiles = 0;
    std::size_t kept = 0;
    for (FileTracks& file : files) {
        if (!IsSheet(file.path) && images.count(identity(std::u16string(file.path))) != 0)
            continue;
        if (kept != file.first) {
            const auto from = tracks.begin() + static_cast<std::ptrdiff_t>(file.first);
            std::move(from, from + static_cast<std::ptrdiff_t>(file.count),
                      tracks.begin() + static_cast<std::ptrdiff_t>(kept));
        }
        file.first = kept;
        kept += file.count;
        files[keptFiles++] = file;
    }
    files.resize(keptFiles);
    tracks.resize(kept);
}

std::u16string FileIdentityOf(const std::u16string& path)
{
    // stat follows symbolic links, so a link and its target get one key; the prefixes keep the two
    // kinds of key apart.
    struct stat st {};
    if (::stat(Utf16ToPath(path).c_str(), &st) != 0)
        return u"path:" + path;
    return Utf8ToUtf16("inode:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
}

}  // namespace velmar
