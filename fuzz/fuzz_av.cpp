// The libav readers over a fuzzer's image: the decoder takes the container
// by its first bytes, so one reader covers them all.
#include "fuzz/FuzzPcmPlugin.h"
#include "plugins/libav/LibavReaderSetups.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmar::fuzz::ExercisePcmReader(
        std::make_unique<velmar::CModuleReader>(velmar::TtaReaderSetup()), data, size);
    return 0;
}
