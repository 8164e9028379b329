/*
 * Builds the WavPack function table directly over CWavPackStreamDecoder, which packs its own
 * containers.
 */
#include "plugins/common/DecoderModuleTable.h"
#include "plugins/wavpack/CWavPackStreamDecoder.h"
#include "plugins/wavpack/WavPackDecoder.h"

namespace velmar {

const VelmarDecoderApi* WavPackDecoderFunctions()
{
    return DecoderModuleTable<CWavPackStreamDecoder>(kWavPackDecoderIdentity);
}

}  // namespace velmar
