// The exports of dsf-reader.ppi.
#include "plugins/dsd/CFileInfo_DSF.h"
#include "plugins/dsd/CPlugin_DSD.h"

// Creates, deletes and queries plug-ins around the DSF reader. An instance made here is owned by
// the caller until it goes to ppi_ReleaseInstance.
velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeDsdPlugin<velmar::CFileInfo_DSF>();
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}

std::int32_t ppi_GetDamage(velmar::CPlayerPluginIF* instance, velmar::PluginDamage* damage)
{
    return velmar::FramedPluginDamage<velmar::CPlugin_DSD>(instance, damage);
}
