/*
 * Reads and writes the playlist path in the application's configuration, looked up through
 * AppConfigHolder on each call. With no holder or no configuration, reading gives an empty path
 * and writing does nothing.
 */
#include "app/settings/CConfigPlaylistFileSetting.h"

#include "app/settings/IAppConfigHolder.h"
#include "frontend/CAppConfigData.h"

namespace velmar {

std::u16string CConfigPlaylistFileSetting::GetPlaylistFile()
{
    IAppConfigHolder* holder = AppConfigHolder();
    if (holder == nullptr || !holder->GetConfig())
        return {};
    return holder->GetConfig()->File.value;
}

void CConfigPlaylistFileSetting::SetPlaylistFile(const std::u16string& path)
{
    IAppConfigHolder* holder = AppConfigHolder();
    if (holder == nullptr || !holder->GetConfig())
        return;
    holder->GetConfig()->File.value = path;
    holder->GetConfig()->Save();
}

}  // namespace velmar
