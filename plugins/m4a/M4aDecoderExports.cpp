// The one export of m4a-decoder.so.
#include "plugins/m4a/M4aDecoderFunctions.h"

const VelmarM4aDecoderApi* velmar_m4a_decoder_api()
{
    return velmar::M4aDecoderFunctions();
}
