// The readers in the plug-ins load the libav decoder from the M4A reader's
// decoder module beside them.
#include "plugins/common/CDecoderModule.h"
#include "plugins/libav/AvDecoder.h"
#include "plugins/m4a/M4aDecoderApi.h"

namespace velmar {

const VelmarDecoderApi* AvDecoderTable()
{
    static CDecoderModule module(kM4aDecoderFileName, kAvDecoderIdentity,
                                 "TTA, CAF, Matroska and APE");
    return module.Table();
}

}  // namespace velmar
