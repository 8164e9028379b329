#pragma once

#include "plugins/common/CPluginFrame.h"
#include "plugins/common/DecoderModuleApi.h"
#include "plugins/wavpack/CWavPackEitherReader.h"

namespace velmar {

// wavpack-reader.ppi's plug-in object: the shared frame around the reader
// that opens a WavPack file as PCM or as DSD.
class CWavPackPlugin final : public CPluginFrame<CWavPackEitherReader> {
public:
    using CPluginFrame::CPluginFrame;
};

// Compiled once, in CWavPackPlugin.cpp.
extern template class CPluginFrame<CWavPackEitherReader>;

// The plug-in over a decoder table (the module beside it, or the one linked in); null without
// memory.
CPlayerPluginIF* MakeWavPackPlugin(const VelmarDecoderApi* (*table)()) noexcept;

}  // namespace velmar
