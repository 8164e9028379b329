#pragma once

// What vorbis-reader.ppi is: Ogg files (.ogg) read by their content,
// Vorbis at the file's rate, else Opus at 48 kHz, both in 32-bit float,
// else FLAC in its integer container; and the same reader for .oga files.

#include "plugins/common/CModuleReader.h"
#include "plugins/libav/AvDecoder.h"
#include "plugins/opus/OpusDecoder.h"
#include "plugins/vorbis/VorbisDecoder.h"

namespace velmar {

inline CModuleReader::Setup VorbisReaderSetup()
{
    CModuleReader::Setup setup;
    setup.name = u"Ogg Vorbis Plugin";
    setup.extension = u"OGG";
    setup.version = u"1.0.0";
    setup.candidates = {&VorbisDecoderTable, &OpusDecoderTable, &AvDecoderTable};
    return setup;
}

// The same reader for .oga files (Ogg audio: Vorbis, Opus or FLAC).
inline CModuleReader::Setup OgaReaderSetup()
{
    CModuleReader::Setup setup = VorbisReaderSetup();
    setup.name = u"Ogg Audio Plugin";
    setup.extension = u"OGA";
    return setup;
}

}  // namespace velmar
