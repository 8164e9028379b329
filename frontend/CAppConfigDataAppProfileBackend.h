#pragma once

#include "frontend/CAppConfigDataAppProfileBackendBase.h"

namespace velmar {

class CAppConfigData;
class CAppProfile;

// Moves every item through the application's profile functions, in
// declaration order, under the sections [Window], [Config], [Playlist] and
// [Column]. The front end's main thread only (the GUI thread in the GUI).
class CAppConfigDataAppProfileBackend : public CAppConfigDataAppProfileBackendBase {
protected:
    // write: store the current values; else read them with the defaults as fallback.
    static void MoveItems(CAppConfigDataBase& config, CAppProfile& profile, bool write);
};

}  // namespace velmar
