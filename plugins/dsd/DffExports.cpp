// The two exports of dff-reader.ppi.
#include "plugins/dsd/FileInfo_DFF.h"
#include "plugins/dsd/Plugin_DSD.h"

// Builds the plug-in with the DFF parser; the instance goes back through ppi_ReleaseInstance.
velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeDsdPlugin<velmar::CFileInfo_DFF>();
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}
