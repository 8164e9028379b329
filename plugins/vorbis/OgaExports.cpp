// The exports of oga-reader.ppi. The module links no decoding library:
// its reader loads the decoder modules on the first file that needs them.
#include "plugins/vorbis/VorbisReaderSetup.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeModuleReaderPlugin(velmar::OgaReaderSetup());
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}

std::int32_t ppi_GetDamage(velmar::CPlayerPluginIF* instance, velmar::PluginDamage* damage)
{
    return velmar::ModuleReaderPluginDamage(instance, damage);
}
