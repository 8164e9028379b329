// The exports of aiff-reader.ppi.
#include "plugins/aiff/CAiffReader.h"
#include "plugins/common/CPlugin_PCM.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakePcmPlugin<velmar::CAiffReader>();
}

// Deletes through the interface's virtual destructor, which destroys the concrete plug-in made by
// ppi_MakeInstance; a null instance does nothing.
void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}

std::int32_t ppi_GetDamage(velmar::CPlayerPluginIF* instance, velmar::PluginDamage* damage)
{
    return velmar::FramedPluginDamage<velmar::CPlugin_PCM>(instance, damage);
}
