#include "frontend/CAppConfigDataBase.h"

namespace velmar {

void CAppConfigDataBase::Save()
{
    // Held for the call: a backend replaced meanwhile lives until it returns.
    if (std::shared_ptr<CAppConfigDataBackendBase> backend = backend_)
        backend->Save(*this);
}

void CAppConfigDataBase::Load()
{
    if (std::shared_ptr<CAppConfigDataBackendBase> backend = backend_)
        backend->Load(*this);
}

void CAppConfigDataBase::SetBackend(std::shared_ptr<CAppConfigDataBackendBase> backend)
{
    backend_ = std::move(backend);
}

}  // namespace velmar
