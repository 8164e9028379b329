// The reader in m4a-reader.ppi loads its decoder from beside its own module.
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "plugins/m4a/M4aDecoderTable.h"

namespace velmar {
namespace {

// Plug-in instances open files on several reader threads.
struct LoadState {
    std::mutex lock;
    const VelmarM4aDecoderApi* table = nullptr;  // under lock
    bool told = false;                           // under lock
};

// m4a-decoder.so in the folder of this module; empty when that is unknown,
// so that nothing is ever looked up along the library path.
std::string DecoderPath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&M4aDecoderTable), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    const std::string self = info.dli_fname;
    const std::size_t slash = self.rfind('/');
    if (slash == std::string::npos)
        return {};
    return self.substr(0, slash + 1) + kM4aDecoderFileName;
}

// The table, or null with the reason in `why`.
const VelmarM4aDecoderApi* LoadLocked(std::string& why)
{
    const std::string path = DecoderPath();
    if (path.empty()) {
        why = "the folder of m4a-reader.ppi is unknown";
        return nullptr;
    }
    // Never unloaded: neither the module nor the decoding libraries it
    // pulls in, which would leak their tables on every reload.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        const char* error = ::dlerror();
        why = error != nullptr ? error : path + ": cannot be loaded";
        return nullptr;
    }
    using Entry = const VelmarM4aDecoderApi* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, kM4aDecoderEntryName));
    if (entry == nullptr) {
        why = path + ": no " + kM4aDecoderEntryName;
        return nullptr;
    }
    const VelmarM4aDecoderApi* api = entry();
    const std::string refusal = M4aDecoderRefusal(api);
    if (!refusal.empty()) {
        why = path + ": " + refusal;
        return nullptr;
    }
    return api;
}

}  // namespace

const VelmarM4aDecoderApi* M4aDecoderTable()
{
    static LoadState state;
    const std::lock_guard<std::mutex> hold(state.lock);
    if (state.table != nullptr)
        return state.table;
    // Tried again on the next file: a module put in place meanwhile is taken.
    std::string why;
    state.table = LoadLocked(why);
    if (state.table == nullptr && !state.told) {
        state.told = true;
        std::fprintf(stderr, "M4A files cannot be opened: %s\n", why.c_str());
    }
    return state.table;
}

}  // namespace velmar
