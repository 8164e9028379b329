#pragma once

// The decoder the M4A reader uses: in m4a-reader.ppi the table of
// m4a-decoder.so beside it, loaded on the first call and kept loaded (the
// decoding libraries set up tables once per load and never free them); in
// the static build of the tests the decoder linked in. Null, with the reason
// on stderr, when the module is missing or refused. Any thread.

#include "plugins/m4a/M4aDecoderApi.h"

namespace velmar {

const VelmarM4aDecoderApi* M4aDecoderTable();

}  // namespace velmar
