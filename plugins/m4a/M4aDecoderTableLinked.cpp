// The reader of the static build takes the decoder linked beside it.
#include "plugins/m4a/M4aDecoderFunctions.h"
#include "plugins/m4a/M4aDecoderTable.h"

namespace velmar {

const VelmarM4aDecoderApi* M4aDecoderTable()
{
    return M4aDecoderFunctions();
}

}  // namespace velmar
