// The exports of opus-reader.ppi. The module links no decoding library:
// its reader loads the decoder module on the first file it opens.
#include "plugins/opus/OpusReaderSetup.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeModuleReaderPlugin(velmar::OpusReaderSetup());
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}

std::int32_t ppi_GetDamage(velmar::CPlayerPluginIF* instance, velmar::PluginDamage* damage)
{
    return velmar::ModuleReaderPluginDamage(instance, damage);
}
