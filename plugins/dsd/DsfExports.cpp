// The two exports of dsf-reader.ppi.
#include "plugins/dsd/FileInfo_DSF.h"
#include "plugins/dsd/Plugin_DSD.h"

// Builds the plug-in with the DSF parser; the instance goes back through ppi_ReleaseInstance.
velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeDsdPlugin<velmar::CFileInfo_DSF>();
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}
