/*
 * Works out the per-user settings, data and cache paths from the environment and creates folders
 * on request. Each path joins a base folder, taken from its XDG variable or a default below the
 * home folder, with the company and product names. The path functions only compute, so
 * EnsureFolder has to run before something is written there.
 */
#include "platform/AppFolders.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "VersionInfo.h"

namespace velmar {
namespace {

std::filesystem::path HomeFolder()
{
    if (const char* home = ::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    // Reached when HOME is unset or relative, so the user database decides.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/tmp";
}

// The XDG rules: a variable that is unset, empty or relative is ignored.
std::filesystem::path BaseFolder(const char* variable, const char* fallbackBelowHome)
{
    if (const char* value = ::getenv(variable); value != nullptr && value[0] == '/')
        return value;
    return HomeFolder() / fallbackBelowHome;
}

std::filesystem::path ProgramFolders()
{
    return std::filesystem::path(version::kCompanyName) / ProductFolderName(version::kProductName);
}

}  // namespace

std::string ProductFolderName(std::string_view productName)
{
    if (productName == "VELMAR-AudioPlayer")
        return "VELMAR Audio Player";
    return std::string(productName);
}

std::filesystem::path ConfigFolder()
{
    return BaseFolder("XDG_CONFIG_HOME", ".config") / ProgramFolders();
}

std::filesystem::path DataFolder()
{
    return BaseFolder("XDG_DATA_HOME", ".local/share") / ProgramFolders();
}

std::filesystem::path CacheFolder()
{
    return BaseFolder("XDG_CACHE_HOME", ".cache") / ProgramFolders();
}

bool EnsureFolder(const std::filesystem::path& folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return true;
    const std::filesystem::path parent = folder.parent_path();
    // Parents come first because mkdir makes one level. The recursion ends at an existing folder
    // or at a root, which is its own parent.
    if (!parent.empty() && parent != folder && !EnsureFolder(parent))
        return false;
    // EEXIST is accepted because another process may create the folder after the check above; the
    // last test still rejects a plain file of that name.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace velmar
