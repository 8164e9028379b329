#pragma once

// What wavpack-reader.ppi is: WavPack files (.wv), with the correction file
// (.wvc) beside them read when it is there.

#include "plugins/common/CModuleReader.h"
#include "plugins/wavpack/WavPackDecoder.h"

namespace velmar {

inline CModuleReader::Setup WavPackReaderSetup()
{
    CModuleReader::Setup setup;
    setup.name = u"WavPack Plugin";
    setup.extension = u"WV";
    setup.version = u"1.0.0";
    setup.candidates = {&WavPackDecoderTable};
    setup.companionSuffix = u"c";
    return setup;
}

}  // namespace velmar
