// The two exports of wavpack-reader.ppi. The module links no decoding library:
// its reader loads the decoder module on the first file it opens.
#include "plugins/wavpack/WavPackReaderSetup.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeModuleReaderPlugin(velmar::WavPackReaderSetup());
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}
