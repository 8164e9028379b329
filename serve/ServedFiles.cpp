/*
 * Accepts a path only when the toolkit supports the file and does not class it as a playlist.
 */
#include "serve/ServedFiles.h"

#include <string>

#include "platform/TextConvert.h"
#include "toolkit/Toolkit.h"

namespace velmar::serve {

bool IsServedFile(const std::filesystem::path& path)
{
    const std::u16string name = PathToUtf16(path.string());
    return TkIsSupportedFile(name) != 0 && TkIsPlaylistFile(name) == 0;
}

}  // namespace velmar::serve
