// The one export of opus-decoder.so.
#include "plugins/opus/OpusDecoder.h"

extern "C" __attribute__((visibility("default"))) const VelmarDecoderApi* velmar_decoder_api()
{
    return velmar::OpusDecoderFunctions();
}
