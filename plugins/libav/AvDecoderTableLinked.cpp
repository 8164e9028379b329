// The readers of the static build take the libav decoder linked beside them.
#include "plugins/libav/AvDecoder.h"

namespace velmar {

const VelmarDecoderApi* AvDecoderTable()
{
    return AvDecoderFunctions();
}

}  // namespace velmar
