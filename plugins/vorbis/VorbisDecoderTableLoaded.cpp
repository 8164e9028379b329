// The readers in the plug-ins load the Vorbis decoder from beside their module.
#include "plugins/common/CDecoderModule.h"
#include "plugins/vorbis/VorbisDecoder.h"

namespace velmar {

const VelmarDecoderApi* VorbisDecoderTable()
{
    static CDecoderModule module(kVorbisDecoderFileName, kVorbisDecoderIdentity, "Vorbis");
    return module.Table();
}

}  // namespace velmar
