#pragma once

#include <memory>

namespace velmar {

class CAppConfigData;

// The application's settings, handed out by the application object.
// User-interface thread only.
class IAppConfigHolder {
public:
    virtual ~IAppConfigHolder() = default;
    virtual std::shared_ptr<CAppConfigData>& GetConfig() = 0;
};

// The running application's holder; nullptr before it exists.
IAppConfigHolder* AppConfigHolder();
void SetAppConfigHolder(IAppConfigHolder* holder);

}  // namespace velmar
