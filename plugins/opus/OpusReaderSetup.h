#pragma once

// What opus-reader.ppi is: Ogg Opus files (.opus) at 48 kHz in 32-bit float.

#include "plugins/common/CModuleReader.h"
#include "plugins/opus/OpusDecoder.h"

namespace velmar {

inline CModuleReader::Setup OpusReaderSetup()
{
    CModuleReader::Setup setup;
    setup.name = u"Opus Plugin";
    setup.extension = u"OPUS";
    setup.version = u"1.0.0";
    setup.candidates = {&OpusDecoderTable};
    return setup;
}

}  // namespace velmar
