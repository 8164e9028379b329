// The two exports of flac-reader.ppi.
#include "plugins/common/Plugin_PCM.h"
#include "plugins/flac/FlacReader.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakePcmPlugin<velmar::CFlacReader>();
}

// Takes only instances from ppi_MakeInstance; null is allowed, as for any delete.
void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}
