/*
 * Hands each input to the shared PCM harness with the AIFF reader.
 */
#include "fuzz/FuzzPcmPlugin.h"
#include "plugins/aiff/CAiffReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmar::fuzz::ExercisePcmPlugin<velmar::CAiffReader>(data, size);
    return 0;
}
