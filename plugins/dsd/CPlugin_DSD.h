#pragma once

#include "plugins/common/CPluginFrame.h"
#include "plugins/dsd/CFileInfo_DSD.h"

namespace velmar {

// The plug-in object of both DSD readers: the shared frame around a CFileInfo_DSD.
class CPlugin_DSD final : public CPluginFrame<CFileInfo_DSD> {
public:
    using CPluginFrame::CPluginFrame;
};

// Compiled once, in CPlugin_DSD.cpp.
extern template class CPluginFrame<CFileInfo_DSD>;

// What the exports of a module build: a plug-in around a fresh reader, or null.
template <class Reader>
CPlayerPluginIF* MakeDsdPlugin() noexcept
{
    return MakeFramedPlugin<CPlugin_DSD, Reader>();
}

}  // namespace velmar
