// The two exports of m4a-reader.ppi.
#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include "plugins/common/Plugin_PCM.h"
#include "plugins/m4a/CM4aReader.h"

namespace {

// The decoding libraries set up tables once per load and never free them, so
// every reload of the plug-in folder would leak them anew: they stay loaded
// once loaded, while this module itself still unloads.
void KeepLoaded(const void* symbol)
{
    Dl_info info{};
    if (::dladdr(symbol, &info) != 0 && info.dli_fname != nullptr)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

__attribute__((constructor)) void KeepDecodingLibrariesLoaded()
{
    KeepLoaded(reinterpret_cast<const void*>(&avcodec_version));
    KeepLoaded(reinterpret_cast<const void*>(&avformat_version));
    KeepLoaded(reinterpret_cast<const void*>(&avutil_version));
}

}  // namespace

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    return velmar::MakePcmPlugin<velmar::CM4aReader>();
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    delete instance;
}
