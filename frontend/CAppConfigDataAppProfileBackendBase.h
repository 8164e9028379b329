#pragma once

#include "frontend/CAppConfigDataBackendBase.h"

namespace velmar {

// A backend that moves the items in one transfer: Save writes, Load reads.
class CAppConfigDataAppProfileBackendBase : public CAppConfigDataBackendBase {
public:
    void Save(CAppConfigDataBase& config) override { Transfer(config, true); }
    void Load(CAppConfigDataBase& config) override { Transfer(config, false); }
    virtual void Transfer(CAppConfigDataBase& config, bool write)
    {
        (void)config;
        (void)write;
    }
};

}  // namespace velmar
