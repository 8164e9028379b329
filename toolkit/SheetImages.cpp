#include "toolkit/SheetImages.h"

#include <sys/stat.h>

#include <string>
#include <unordered_set>

#include "platform/PathParts.h"
#include "platform/TextConvert.h"

namespace velmar {
namespace {

bool IsSheet(const std::u16string& path)
{
    return EqualsNoCase(PathExtension(path), u"cue");
}

}  // namespace

void LeaveOutSheetImages(std::vector<FileTracks>& files, const FileIdentity& identity)
{
    std::unordered_set<std::u16string> images;
    for (const FileTracks& file : files) {
        if (!IsSheet(file.path))
            continue;
        std::u16string last;
        for (const TrackInfo& track : file.tracks) {
            // The tracks of one image come in a row: each path is looked up once.
            if (track.path != last)
                images.insert(identity(track.path));
            last = track.path;
        }
    }
    if (images.empty())
        return;
    std::erase_if(files, [&](const FileTracks& file) {
        return !IsSheet(file.path) && images.count(identity(file.path)) != 0;
    });
}

std::u16string FileIdentityOf(const std::u16string& path)
{
    struct stat st {};
    if (::stat(Utf16ToPath(path).c_str(), &st) != 0)
        return u"path:" + path;
    return Utf8ToUtf16("inode:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
}

}  // namespace velmar
