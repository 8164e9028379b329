#pragma once

#include <filesystem>

#include "frontend/CAppConfigDataAppProfileBackend.h"

namespace velmar {

// The backend in use: points the application's profile functions at one
// INI file for the length of each transfer, and back at none afterwards,
// also when the transfer fails. The front end's main thread only (the GUI thread in the GUI).
class CAppConfigDataIniFileBackend : public CAppConfigDataAppProfileBackend {
public:
    explicit CAppConfigDataIniFileBackend(std::filesystem::path iniPath);
    void Transfer(CAppConfigDataBase& config, bool write) override;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace velmar
