/*
 * Builds the Vorbis decoder's function table by wrapping the Vorbis file decoder in the shared
 * float-stream adapter.
 */
#include "lib/vorbis/VorbisFileDecoder.h"
#include "plugins/common/CFloatStreamDecoder.h"
#include "plugins/common/DecoderModuleTable.h"
#include "plugins/vorbis/VorbisDecoder.h"

namespace velmar {

const VelmarDecoderApi* VorbisDecoderFunctions()
{
    return DecoderModuleTable<CFloatStreamDecoder<VorbisFileDecoder>>(kVorbisDecoderIdentity);
}

}  // namespace velmar
