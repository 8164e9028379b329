// The exports of m4a-reader.ppi. The module links no decoding library:
// its reader loads m4a-decoder.so on the first file it opens.
#include "plugins/common/CPlugin_PCM.h"
#include "plugins/m4a/CM4aReader.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakePcmPlugin<velmar::CM4aReader>();
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}

std::int32_t ppi_GetDamage(velmar::CPlayerPluginIF* instance, velmar::PluginDamage* damage)
{
    return velmar::FramedPluginDamage<velmar::CPlugin_PCM>(instance, damage);
}
