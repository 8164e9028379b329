// The one export of vorbis-decoder.so.
#include "plugins/vorbis/VorbisDecoder.h"

extern "C" __attribute__((visibility("default"))) const VelmarDecoderApi* velmar_decoder_api()
{
    return velmar::VorbisDecoderFunctions();
}
