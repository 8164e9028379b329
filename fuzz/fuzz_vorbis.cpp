/*
 * Passes the fuzzer's bytes to the shared PCM reader exercise, with the Vorbis reader's setup.
 */
#include "fuzz/FuzzPcmPlugin.h"
#include "plugins/vorbis/VorbisReaderSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmar::fuzz::ExercisePcmReader(
        std::make_unique<velmar::CModuleReader>(velmar::VorbisReaderSetup()), data, size);
    return 0;
}
