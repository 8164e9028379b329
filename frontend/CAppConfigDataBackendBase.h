#pragma once

namespace velmar {

class CAppConfigDataBase;

// Where a configuration is kept. Both operations do nothing here.
class CAppConfigDataBackendBase {
public:
    virtual ~CAppConfigDataBackendBase() = default;
    virtual void Save(CAppConfigDataBase& config) { (void)config; }
    virtual void Load(CAppConfigDataBase& config) { (void)config; }
};

}  // namespace velmar
