// The exports of m4a-decoder.so.
#include "plugins/libav/AvDecoder.h"
#include "plugins/m4a/M4aDecoderFunctions.h"

const VelmarM4aDecoderApi* velmar_m4a_decoder_api()
{
    return velmar::M4aDecoderFunctions();
}

// The module's second table: the libav decoder of the TTA, CAF, Matroska,
// Ogg and APE readers.
extern "C" __attribute__((visibility("default"))) const VelmarDecoderApi* velmar_decoder_api()
{
    return velmar::AvDecoderFunctions();
}
