/*
 * Compiles the plug-in frame once and builds the plug-in object around its two readers; the PCM
 * one finds its decoder through WavPackReaderSetup, the DSD one through the caller's table
 * function.
 */
#include "plugins/wavpack/CWavPackPlugin.h"

#include "plugins/common/CModuleReader.h"
#include "plugins/wavpack/CWavPackDsdReader.h"
#include "plugins/wavpack/WavPackReaderSetup.h"

namespace velmar {

template class CPluginFrame<CWavPackEitherReader>;

CPlayerPluginIF* MakeWavPackPlugin(const VelmarDecoderApi* (*table)()) noexcept
{
    try {
        return new CWavPackPlugin(std::make_unique<CWavPackEitherReader>(
            std::make_unique<CModuleReader>(WavPackReaderSetup()),
            std::make_unique<CWavPackDsdReader>(table)));
    } catch (...) {
        // The function is noexcept, so an exception let through here would end the process.
        return nullptr;
    }
}

}  // namespace velmar
