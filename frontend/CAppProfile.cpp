/*
 * Keeps one INI file in memory between two calls of SetProfileFile: the first loads it, the Get
 * and Write methods work on that copy, and the next call saves it if anything was written. Users
 * of AppProfile share one instance, so a transfer has to end by setting an empty path, or its
 * changes stay in memory.
 */
#include "frontend/CAppProfile.h"

namespace velmar {

void CAppProfile::SetProfileFile(const std::filesystem::path& path)
{
    // Has to come first: Flush needs the old path, contents and flags, which the next lines
    // replace.
    Flush();
    path_ = path;
    ini_ = CIniFile();
    readable_ = false;
    dirty_ = false;
    if (!path_.empty())
        readable_ = ini_.Load(path_) != CIniFile::LoadResult::kUnreadable;
}

void CAppProfile::Flush()
{
    if (!path_.empty() && dirty_ && readable_) {
        // A failed write leaves the old file; the caller may tell the user.
        std::string error;
        // Cleared only when a save is attempted, so an earlier error outlasts transfers that
        // merely read.
        lastWriteError_.clear();
        if (!ini_.Save(path_, &error))
            lastWriteError_ = error.empty() ? std::string("cannot be written") : error;
    }
    dirty_ = false;
}

std::int32_t CAppProfile::GetProfileInt(std::u16string_view section, std::u16string_view key,
                                        std::int32_t defaultValue) const
{
    return path_.empty() ? defaultValue : ini_.GetProfileInt(section, key, defaultValue);
}

std::u16string CAppProfile::GetProfileString(std::u16string_view section, std::u16string_view key,
                                             std::u16string_view defaultValue) const
{
    return path_.empty() ? std::u16string(defaultValue)
                         : ini_.GetProfileString(section, key, defaultValue);
}

bool CAppProfile::WriteProfileInt(std::u16string_view section, std::u16string_view key,
                                  std::int32_t value)
{
    if (path_.empty())
        return false;
    ini_.WriteProfileInt(section, key, value);
    dirty_ = true;
    return true;
}

bool CAppProfile::WriteProfileString(std::u16string_view section, std::u16string_view key,
                                     std::u16string_view value)
{
    if (path_.empty())
        return false;
    ini_.WriteProfileString(section, key, value);
    dirty_ = true;
    return true;
}

CAppProfile& AppProfile()
{
    static CAppProfile profile;
    return profile;
}

}  // namespace velmar
