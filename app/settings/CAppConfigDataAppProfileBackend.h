#pragma once

#include "app/settings/CAppConfigDataAppProfileBackendBase.h"

namespace velmar {

class CAppConfigData;
class CAppProfile;

// Moves every item through the application's profile functions, in
// declaration order, under the sections [Window], [Config], [Playlist] and
// [Column]. User-interface thread only.
class CAppConfigDataAppProfileBackend : public CAppConfigDataAppProfileBackendBase {
protected:
    // write: store the current values; else read them with the defaults as fallback.
    static void MoveItems(CAppConfigDataBase& config, CAppProfile& profile, bool write);
};

}  // namespace velmar
