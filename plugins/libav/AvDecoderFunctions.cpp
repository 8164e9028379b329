/*
 * Builds the decoder table around CAvStreamDecoder, under the identity the loading side also
 * names.
 */
#include "plugins/common/DecoderModuleTable.h"
#include "plugins/libav/AvDecoder.h"
#include "plugins/libav/CAvStreamDecoder.h"

namespace velmar {

const VelmarDecoderApi* AvDecoderFunctions()
{
    return DecoderModuleTable<CAvStreamDecoder>(kAvDecoderIdentity);
}

}  // namespace velmar
