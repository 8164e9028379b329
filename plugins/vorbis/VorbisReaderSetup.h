#pragma once

// What vorbis-reader.ppi is: Ogg files (.ogg) read by their content,
// Vorbis at the file's rate, else Opus at 48 kHz, both in 32-bit float.

#include "plugins/common/CModuleReader.h"
#include "plugins/opus/OpusDecoder.h"
#include "plugins/vorbis/VorbisDecoder.h"

namespace velmar {

inline CModuleReader::Setup VorbisReaderSetup()
{
    CModuleReader::Setup setup;
    setup.name = u"Ogg Vorbis Plugin";
    setup.extension = u"OGG";
    setup.version = u"1.0.0";
    setup.candidates = {&VorbisDecoderTable, &OpusDecoderTable};
    return setup;
}

}  // namespace velmar
