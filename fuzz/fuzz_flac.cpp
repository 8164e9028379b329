/*
 * Hands each input to the shared PCM harness with the FLAC reader.
 */
#include "fuzz/FuzzPcmPlugin.h"
#include "plugins/flac/CFlacReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmar::fuzz::ExercisePcmPlugin<velmar::CFlacReader>(data, size);
    return 0;
}
