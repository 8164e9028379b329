// The readers of the static build take the Vorbis decoder linked beside them.
#include "plugins/vorbis/VorbisDecoder.h"

namespace velmar {

const VelmarDecoderApi* VorbisDecoderTable()
{
    return VorbisDecoderFunctions();
}

}  // namespace velmar
