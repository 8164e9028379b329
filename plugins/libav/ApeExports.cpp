// The two exports of ape-reader.ppi. The module links no decoding library:
// its reader loads the libav decoder on the first file it opens.
#include "plugins/libav/LibavReaderSetups.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeModuleReaderPlugin(velmar::ApeReaderSetup());
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}
