// The one export of wavpack-decoder.so.
#include "plugins/wavpack/WavPackDecoder.h"

extern "C" __attribute__((visibility("default"))) const VelmarDecoderApi* velmar_decoder_api()
{
    return velmar::WavPackDecoderFunctions();
}
