/*
 * Chooses a per-user folder and builds the lock and socket paths inside it. The session folder
 * named by the environment is tried first, then a folder named after the user id, made on demand
 * and checked before use. Nothing is cached: both path functions repeat the whole choice, so their
 * results share a folder only while the environment and the folders stay as they are.
 */
#include "platform/InstancePaths.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace velmar {
namespace {

constexpr const char* kLockName = "VELMAR-AudioPlayer.lock";
constexpr const char* kSocketName = "VELMAR-AudioPlayer.socket";

// Empty when the folder is a real folder of ours that nobody else can enter.
std::string PrivateFolderProblem(const std::filesystem::path& folder)
{
    struct stat st {};
    // lstat describes a symbolic link itself, so a link to a folder fails the folder test below.
    if (::lstat(folder.c_str(), &st) != 0)
        return folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return folder.string() + " is not a folder";
    if (st.st_uid != ::getuid())
        return folder.string() + " belongs to another user";
    // Any group or other bit refuses the folder: 0750 & 077 leaves 050, while 0700 leaves 0.
    if ((st.st_mode & 077) != 0)
        return folder.string() + " can be entered by other users";
    return {};
}

std::filesystem::path FallbackBase()
{
    if (const char* tmp = ::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/')
        return tmp;
    return "/tmp";
}

}  // namespace

std::filesystem::path InstanceRuntimeFolder(std::string* whyNot)
{
    if (const char* xdg = ::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
        // The session's folder; stat, not lstat: it may be reached by a link.
        struct stat st {};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            return xdg;
    }
    const std::filesystem::path fallback =
        FallbackBase() / ("velmar-" + std::to_string(::getuid()));
    std::string problem;
    // An existing folder is no failure here, as an earlier run may have made it; the check below
    // decides whether it can be used.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        problem = fallback.string() + " cannot be made: " + std::strerror(errno);
    else
        problem = PrivateFolderProblem(fallback);
    if (problem.empty())
        return fallback;
    if (whyNot != nullptr)
        *whyNot = std::move(problem);
    return {};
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
