// The readers of the static build take the WavPack decoder linked beside them.
#include "plugins/wavpack/WavPackDecoder.h"

namespace velmar {

const VelmarDecoderApi* WavPackDecoderTable()
{
    return WavPackDecoderFunctions();
}

}  // namespace velmar
