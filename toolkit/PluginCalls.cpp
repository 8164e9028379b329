#include "sources/CPluginCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/Toolkit.h"

namespace velmar {

std::int32_t TkEnumeratePlugins(std::unique_ptr<std::vector<PluginEntryInfo>>* plugins)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    if (plugins == nullptr)
        return kTkBadArgument;
    // The folder is read again so the list reflects what is there now.
    tk.plugins->LoadPlugins();
    *plugins = std::make_unique<std::vector<PluginEntryInfo>>(tk.plugins->Entries());
    return kTkOk;
}

}  // namespace velmar
