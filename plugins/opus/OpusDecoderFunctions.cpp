/*
 * Builds the Opus decoder's function table by wrapping the Opus file decoder in the shared
 * float-stream adapter.
 */
#include "lib/opus/OpusFileDecoder.h"
#include "plugins/common/CFloatStreamDecoder.h"
#include "plugins/common/DecoderModuleTable.h"
#include "plugins/opus/OpusDecoder.h"

namespace velmar {

const VelmarDecoderApi* OpusDecoderFunctions()
{
    return DecoderModuleTable<CFloatStreamDecoder<OpusFileDecoder>>(kOpusDecoderIdentity);
}

}  // namespace velmar
