/*
 * Runs each input through the DSD harness with the DSDIFF reader.
 */
#include "fuzz/FuzzDsdPlugin.h"
#include "plugins/dsd/CFileInfo_DFF.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmar::fuzz::ExerciseDsdPlugin<velmar::CFileInfo_DFF>(data, size);
    return 0;
}
