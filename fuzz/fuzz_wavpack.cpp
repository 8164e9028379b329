#include "fuzz/FuzzPcmPlugin.h"
#include "plugins/wavpack/WavPackReaderSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmar::fuzz::ExercisePcmReader(
        std::make_unique<velmar::CModuleReader>(velmar::WavPackReaderSetup()), data, size);
    return 0;
}
