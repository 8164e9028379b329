// The readers of the static build take the Opus decoder linked beside them.
#include "plugins/opus/OpusDecoder.h"

namespace velmar {

const VelmarDecoderApi* OpusDecoderTable()
{
    return OpusDecoderFunctions();
}

}  // namespace velmar
