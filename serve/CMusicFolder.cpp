/*
 * Maps between the paths clients send and real paths on disk. Resolve refuses bad forms first,
 * then joins the parts to the root, asks the system for the real path and tests that with Inside.
 * UriOf goes the other way and names a path for replies. Both rest on root_ being stored in real
 * form, since Inside compares it part by part.
 */
#include "serve/CMusicFolder.h"

#include <system_error>

namespace velmar::serve {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileScheme = "file://";

bool BadCharacter(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20)
            return true;
    }
    return false;
}

}  // namespace

CMusicFolder::CMusicFolder(const fs::path& root)
{
    std::error_code ec;
    // The weak form also accepts a folder that does not exist yet. Links in the root are resolved
    // here because Inside is given resolved paths, which would not match otherwise.
    root_ = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec)
        root_ = root.lexically_normal();
}

// Compares whole path parts, not characters, so "/music2/a" is not taken to lie inside "/music".
bool CMusicFolder::Inside(const fs::path& real) const
{
    auto r = root_.begin();
    auto p = real.begin();
    for (; r != root_.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == root_.end())
            break;  // a trailing separator of the root
        if (p == real.end() || *p != *r)
            return false;
    }
    return true;
}

bool CMusicFolder::Resolve(std::string_view uri, bool local, ResolvedPath* out,
                           CommandError* error) const
{
    std::error_code ec;
    if (BadCharacter(uri)) {
        *error = {Ack::kArgument, "control character in a path"};
        return false;
    }
    if (uri.substr(0, kFileScheme.size()) == kFileScheme) {
        if (!local) {
            *error = {Ack::kPermission, "file:// is served to local clients only"};
            return false;
        }
        const fs::path path(std::string(uri.substr(kFileScheme.size())));
        if (!path.is_absolute()) {
            *error = {Ack::kArgument, "a file:// URI needs an absolute path"};
            return false;
        }
        // The music folder is no bound here; a path that happens to lie inside it still gets its
        // relative name from UriOf.
        const fs::path real = fs::canonical(path, ec);
        if (ec) {
            *error = {Ack::kNoExist, "No such file or directory"};
            return false;
        }
        *out = {real, UriOf(real)};
        return true;
    }
    if (uri.find("://") != std::string_view::npos) {
        *error = {Ack::kNoExist, "unsupported URI scheme"};
        return false;
    }
    if (!uri.empty() && uri.front() == '/') {
        *error = {Ack::kPermission, "absolute paths are not served"};
        return false;
    }
    fs::path joined = root_;
    std::size_t start = 0;
    while (start <= uri.size()) {
        std::size_t end = uri.find('/', start);
        if (end == std::string_view::npos)
            end = uri.size();
        const std::string_view part = uri.substr(start, end - start);
        // Refused even where the result would stay inside, as in "a/../b", so the joined path
        // never climbs.
        if (part == "..") {
            *error = {Ack::kPermission, "path outside the music folder"};
            return false;
        }
        // Empty parts and "." add nothing: "a//./b/" becomes a/b below the root, and an empty uri
        // leaves the root itself.
        if (!part.empty() && part != ".")
            joined /= std::string(part);
        start = end + 1;
    }
    // Resolves symbolic links and fails for a missing path, so the test that follows sees where
    // the path really leads.
    const fs::path real = fs::canonical(joined, ec);
    if (ec) {
        *error = {Ack::kNoExist, "No such file or directory"};
        return false;
    }
    if (!Inside(real)) {
        *error = {Ack::kPermission, "path outside the music folder"};
        return false;
    }
    *out = {real, UriOf(real)};
    return true;
}

std::string CMusicFolder::UriOf(const fs::path& path) const
{
    if (Inside(path)) {
        const fs::path relative = path.lexically_relative(root_);
        const std::string text = relative.generic_string();
        // The relative form of the root is ".", which replies give as an empty name.
        return text == "." ? std::string() : text;
    }
    return std::string(kFileScheme) + path.string();
}

}  // namespace velmar::serve
