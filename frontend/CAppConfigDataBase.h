#pragma once

#include <memory>

#include "frontend/CAppConfigDataBackendBase.h"

namespace velmar {

// A configuration object with an optional backend. Without a backend Save
// and Load do nothing. The front end's main thread only (the GUI thread in the GUI).
class CAppConfigDataBase {
public:
    virtual ~CAppConfigDataBase() = default;
    virtual void ResetToDefaults() {}
    virtual void Save();
    virtual void Load();
    virtual void SetBackend(std::shared_ptr<CAppConfigDataBackendBase> backend);

    const std::shared_ptr<CAppConfigDataBackendBase>& Backend() const { return backend_; }

protected:
    CAppConfigDataBase() = default;
    CAppConfigDataBase(const CAppConfigDataBase&) = default;
    CAppConfigDataBase& operator=(const CAppConfigDataBase&) = default;

private:
    std::shared_ptr<CAppConfigDataBackendBase> backend_;
};

}  // namespace velmar
