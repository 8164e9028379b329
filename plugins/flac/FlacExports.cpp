// The exports of flac-reader.ppi.
#include "plugins/common/CPlugin_PCM.h"
#include "plugins/flac/CFlacReader.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    // The shared PCM plug-in does the playing; the reader class given here is what makes it FLAC.
    return velmar::MakePcmPlugin<velmar::CFlacReader>();
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    // Deleted in the module that made it.
    delete instance;
}

std::int32_t ppi_GetDamage(velmar::CPlayerPluginIF* instance, velmar::PluginDamage* damage)
{
    return velmar::FramedPluginDamage<velmar::CPlugin_PCM>(instance, damage);
}
