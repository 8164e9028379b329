#pragma once

// The decoder table over CM4aDecoder: what m4a-decoder.so exports, and what
// the tests' static build of the reader calls directly. Each function is
// called by the thread of the plug-in instance that owns the decoder.

#include "plugins/m4a/M4aDecoderApi.h"

namespace velmar {

const VelmarM4aDecoderApi* M4aDecoderFunctions();

}  // namespace velmar
