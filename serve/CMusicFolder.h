#pragma once

// The music folder that clients browse and queue from. A client's path is
// taken only when it stays inside the folder: no absolute paths, no "..",
// and no symbolic link that leads out (the real path is checked). A file://
// URI names any file, and only a local (Unix socket) client may use one.

#include <filesystem>
#include <string>
#include <string_view>

#include "serve/ReplyText.h"

namespace velmar::serve {

struct ResolvedPath {
    std::filesystem::path absolute;  // the real path
    std::string uri;                 // as replies name it ("" for the folder itself)
};

class CMusicFolder {
public:
    // The folder need not exist; then nothing resolves but the folder itself.
    explicit CMusicFolder(const std::filesystem::path& root);

    const std::filesystem::path& Root() const { return root_; }

    // The existing file or folder a client's path names, or the reason it is refused.
    bool Resolve(std::string_view uri, bool local, ResolvedPath* out, CommandError* error) const;

    // How replies name a path: relative to the folder when inside it, else
    // as a file:// URI.
    std::string UriOf(const std::filesystem::path& path) const;

    // True when the real path is the folder or lies below it.
    bool Inside(const std::filesystem::path& real) const;

private:
    std::filesystem::path root_;
};

}  // namespace velmar::serve
