#pragma once

// The WavPack decoder module, wavpack-decoder.so: its identity and file name, the
// table it exports, and the table a reader takes (in the plug-in the module
// beside it, loaded on first use; in the static build of the tests the
// decoder linked in). Any thread.

#include "plugins/common/DecoderModuleApi.h"

namespace velmar {

inline constexpr char kWavPackDecoderIdentity[] = "VELMAR WavPack decoder";
inline constexpr char kWavPackDecoderFileName[] = "wavpack-decoder.so";

// The module's own table; in the module and in the static build.
const VelmarDecoderApi* WavPackDecoderFunctions();
// The table a reader decodes through; null when the module cannot be had.
const VelmarDecoderApi* WavPackDecoderTable();

}  // namespace velmar
