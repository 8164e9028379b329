/*
 * Picks the per-user folder for the single-instance files and appends a fixed file name to it. The
 * lock and socket functions each look the folder up afresh, so a changed environment shows at the
 * next call. An empty folder comes back as an empty path.
 */
#include "platform/InstancePaths.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace velmar {
namespace {

constexpr const char* kLockName = "VELMAR-AudioPlayer.lock";
constexpr const char* kSocketName = "VELMAR-AudioPlayer.socket";

// lstat looks at a link itself, so a symbolic link fails the folder test even when it points to a
// folder of ours.
bool IsOwnPrivateFolder(const std::filesystem::path& folder, bool requirePrivate)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return !requirePrivate || (st.st_mode & 077) == 0;
}

}  // namespace

std::filesystem::path InstanceRuntimeFolder()
{
    if (const char* xdg = ::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
        // The session's folder; stat, not lstat: it may be reached by a link.
        struct stat st {};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            return xdg;
    }
    const std::filesystem::path fallback = "/tmp/velmar-" + std::to_string(::getuid());
    // EEXIST is no failure, since an earlier run may have made the folder. The check below still
    // decides, because other users can create names in /tmp.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!IsOwnPrivateFolder(fallback, true))
        return {};
    return fallback;
}

std::filesystem::path InstanceLockPath()
{
    const std::filesystem::path folder = InstanceRuntimeFolder();
    return folder.empty() ? folder : folder / kLockName;
}

std::filesystem::path InstanceSocketPath()
{
    const std::filesystem::path folder = InstanceRuntimeFolder();
    return folder.empty() ? folder : folder / kSocketName;
}

}  // namespace velmar
