// The WavPack plug-in object, PCM and DSD readers both, over a fuzzer's image.
#include "fuzz/FuzzPcmPlugin.h"
#include "plugins/wavpack/CWavPackPlugin.h"
#include "plugins/wavpack/WavPackDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<velmar::CPlayerPluginIF> plugin(
        velmar::MakeWavPackPlugin(&velmar::WavPackDecoderTable));
    if (plugin)
        velmar::fuzz::ExercisePlugin(*plugin, data, size);
    return 0;
}
