#pragma once

// The libav decoder: a second table of the module that holds everything
// linking libavformat and libavcodec (m4a-decoder.so), its identity, and the
// table a reader takes (in the plug-ins the module beside them, loaded on
// first use; in the static build of the tests the decoder linked in). Any thread.

#include "plugins/common/DecoderModuleApi.h"

namespace velmar {

inline constexpr char kAvDecoderIdentity[] = "VELMAR libav decoder";

// The module's own table; in the module and in the static build.
const VelmarDecoderApi* AvDecoderFunctions();
// The table a reader decodes through; null when the module cannot be had.
const VelmarDecoderApi* AvDecoderTable();

}  // namespace velmar
