#include "frontend/CAppConfigDataIniFileBackend.h"

#include "frontend/CAppProfile.h"

namespace velmar {

CAppConfigDataIniFileBackend::CAppConfigDataIniFileBackend(std::filesystem::path iniPath)
    : path_(std::move(iniPath))
{
}

void CAppConfigDataIniFileBackend::Transfer(CAppConfigDataBase& config, bool write)
{
    CAppProfile& profile = AppProfile();
    try {
        profile.SetProfileFile(path_);
        MoveItems(config, profile, write);
    } catch (...) {
        // A failed transfer simply ends; the profile is pointed back below.
    }
    try {
        profile.SetProfileFile({});
    } catch (...) {
    }
}

}  // namespace velmar
