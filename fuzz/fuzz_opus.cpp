/*
 * Passes the fuzzer's bytes to the shared PCM reader exercise, with the Opus reader's setup.
 */
#include "fuzz/FuzzPcmPlugin.h"
#include "plugins/opus/OpusReaderSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmar::fuzz::ExercisePcmReader(
        std::make_unique<velmar::CModuleReader>(velmar::OpusReaderSetup()), data, size);
    return 0;
}
