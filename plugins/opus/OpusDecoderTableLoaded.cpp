// The readers in the plug-ins load the Opus decoder from beside their module.
#include "plugins/common/CDecoderModule.h"
#include "plugins/opus/OpusDecoder.h"

namespace velmar {

const VelmarDecoderApi* OpusDecoderTable()
{
    static CDecoderModule module(kOpusDecoderFileName, kOpusDecoderIdentity, "Opus");
    return module.Table();
}

}  // namespace velmar
