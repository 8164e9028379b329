#include "toolkit/SheetImages.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/PathParts.h"
#include "platform/TextConvert.h"

namespace velmar {
namespace {

bool IsSheet(const std::u16string& path)
{
    return EqualsNoCase(PathExtension(path), u"cue");
}

}  // namespace

void LeaveOutSheetImages(std::vector<FileTracks>& files, const SameFileTest& same)
{
    std::vector<std::u16string> images;
    for (const FileTracks& file : files) {
        if (!IsSheet(file.path))
            continue;
        for (const TrackInfo& track : file.tracks) {
            if (std::find(images.begin(), images.end(), track.path) == images.end())
                images.push_back(track.path);
        }
    }
    if (images.empty())
        return;
    std::erase_if(files, [&](const FileTracks& file) {
        if (IsSheet(file.path))
            return false;
        return std::any_of(images.begin(), images.end(),
                           [&](const std::u16string& image) { return same(file.path, image); });
    });
}

bool IsSameFile(const std::u16string& a, const std::u16string& b)
{
    struct stat sa {};
    struct stat sb {};
    if (::stat(Utf16ToPath(a).c_str(), &sa) != 0 || ::stat(Utf16ToPath(b).c_str(), &sb) != 0)
        return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace velmar
