#pragma once

// What the libav readers are: one plug-in per container (its extension is
// the track's type), all decoding through the libav decoder.

#include <string_view>

#include "plugins/common/CModuleReader.h"
#include "plugins/libav/AvDecoder.h"

namespace velmar {

inline CModuleReader::Setup LibavReaderSetup(std::u16string_view name,
                                             std::u16string_view extension)
{
    CModuleReader::Setup setup;
    setup.name = name;
    setup.extension = extension;
    setup.version = u"1.0.0";
    setup.candidates = {&AvDecoderTable};
    return setup;
}

inline CModuleReader::Setup TtaReaderSetup()
{
    return LibavReaderSetup(u"TTA Plugin", u"TTA");
}

inline CModuleReader::Setup CafReaderSetup()
{
    return LibavReaderSetup(u"CAF Plugin", u"CAF");
}

inline CModuleReader::Setup MkaReaderSetup()
{
    return LibavReaderSetup(u"Matroska Audio Plugin", u"MKA");
}

inline CModuleReader::Setup WebmReaderSetup()
{
    return LibavReaderSetup(u"WebM Audio Plugin", u"WEBM");
}

inline CModuleReader::Setup ApeReaderSetup()
{
    return LibavReaderSetup(u"APE Plugin", u"APE");
}

}  // namespace velmar
