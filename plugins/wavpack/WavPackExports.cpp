// The exports of wavpack-reader.ppi. The module links no decoding library:
// its readers load the decoder module on the first file they open.
#include "plugins/wavpack/CWavPackPlugin.h"
#include "plugins/wavpack/WavPackDecoder.h"

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakeWavPackPlugin(&velmar::WavPackDecoderTable);
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}

std::int32_t ppi_GetDamage(velmar::CPlayerPluginIF* instance, velmar::PluginDamage* damage)
{
    return velmar::FramedPluginDamage<velmar::CWavPackPlugin>(instance, damage);
}
