// The two exports of m4a-reader.ppi.
#include "plugins/m4a/CPlugin_M4A.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeM4aPlugin();
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}
