// The two exports of vorbis-reader.ppi. The module links no decoding library:
// its reader loads the decoder module on the first file it opens.
#include "plugins/vorbis/VorbisReaderSetup.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeModuleReaderPlugin(velmar::VorbisReaderSetup());
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}
