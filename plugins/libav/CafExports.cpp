// The exports of caf-reader.ppi. The module links no decoding library:
// its reader loads the libav decoder on the first file it opens.
#include "plugins/libav/LibavReaderSetups.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeModuleReaderPlugin(velmar::CafReaderSetup());
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}

std::int32_t ppi_GetDamage(velmar::CPlayerPluginIF* instance, velmar::PluginDamage* damage)
{
    return velmar::ModuleReaderPluginDamage(instance, damage);
}
