#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/CIniFile.h"

namespace velmar {

// The program's profile functions: the private-profile reads and writes,
// pointed at one INI file for the length of a transfer. Pointing it at a
// file reads that file; pointing it back at none writes what was changed,
// atomically, unless the file existed and could not be read (it is then
// left alone, so a file the program cannot understand is never replaced).
// The front end's main thread only (the GUI thread in the GUI).
class CAppProfile {
public:
    // Empty path: none.
    void SetProfileFile(const std::filesystem::path& path);
    const std::filesystem::path& ProfileFile() const { return path_; }

    std::int32_t GetProfileInt(std::u16string_view section, std::u16string_view key,
                               std::int32_t defaultValue) const;
    std::u16string GetProfileString(std::u16string_view section, std::u16string_view key,
                                    std::u16string_view defaultValue) const;
    // False without a profile file.
    bool WriteProfileInt(std::u16string_view section, std::u16string_view key, std::int32_t value);
    bool WriteProfileString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view value);

    // Why the last write of a changed file failed; empty after one that worked.
    const std::string& LastWriteError() const { return lastWriteError_; }

private:
    void Flush();

    std::filesystem::path path_;
    CIniFile ini_;
    bool readable_ = false;
    bool dirty_ = false;
    std::string lastWriteError_;
};

// The application's one profile.
CAppProfile& AppProfile();

}  // namespace velmar
