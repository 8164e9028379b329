#pragma once

#include <filesystem>

#include "app/settings/CAppConfigDataAppProfileBackend.h"

namespace velmar {

// The backend in use: points the application's profile functions at one
// INI file for the length of each transfer, and back at none afterwards,
// also when the transfer fails. User-interface thread only.
class CAppConfigDataIniFileBackend : public CAppConfigDataAppProfileBackend {
public:
    explicit CAppConfigDataIniFileBackend(std::filesystem::path iniPath);
    void Transfer(CAppConfigDataBase& config, bool write) override;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace velmar
