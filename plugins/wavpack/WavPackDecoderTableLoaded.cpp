// The readers in the plug-ins load the WavPack decoder from beside their module.
#include "plugins/common/CDecoderModule.h"
#include "plugins/wavpack/WavPackDecoder.h"

namespace velmar {

const VelmarDecoderApi* WavPackDecoderTable()
{
    static CDecoderModule module(kWavPackDecoderFileName, kWavPackDecoderIdentity, "WavPack");
    return module.Table();
}

}  // namespace velmar
