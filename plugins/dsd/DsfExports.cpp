// The two exports of dsf-reader.ppi.
#include "plugins/dsd/CFileInfo_DSF.h"
#include "plugins/dsd/CPlugin_DSD.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeDsdPlugin<velmar::CFileInfo_DSF>();
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}
