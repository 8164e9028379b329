#pragma once

#include "plugins/common/CPcmReader.h"
#include "plugins/common/CPluginFrame.h"

namespace velmar {

// The plug-in object of the PCM readers: the shared frame around a CPcmReader.
class CPlugin_PCM final : public CPluginFrame<CPcmReader> {
public:
    using CPluginFrame::CPluginFrame;
};

// Compiled once, in CPlugin_PCM.cpp.
extern template class CPluginFrame<CPcmReader>;

// What the exports of a module build: a plug-in around a fresh reader, or null.
template <class Reader>
CPlayerPluginIF* MakePcmPlugin() noexcept
{
    return MakeFramedPlugin<CPlugin_PCM, Reader>();
}

}  // namespace velmar
