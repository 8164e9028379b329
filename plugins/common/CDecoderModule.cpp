/*
 * Loads a decoder library lying beside the plug-in and hands out its function table. Table keeps
 * the first accepted table and retries after a failure; LoadLocked does one attempt, from folder
 * to library to entry symbol to table check, and gives the reason in why when it fails.
 */
#include "plugins/common/CDecoderModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace velmar {

namespace {

// The folder of the module holding this code, with its slash; empty when
// that is unknown, so that nothing is ever looked up along the library path.
std::string OwnFolder()
{
    // Its address lies inside this module, so dladdr names the file of the plug-in and not of the
    // host.
    static const int anchor = 0;
    Dl_info info{};
    if (::dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string self = info.dli_fname;
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

}  // namespace

const VelmarDecoderApi* CDecoderModule::LoadLocked(std::string& why) const
{
    const std::string folder = OwnFolder();
    if (folder.empty()) {
        why = "the folder of the plug-in is unknown";
        return nullptr;
    }
    const std::string path = folder + fileName_;
    // RTLD_NOW makes unresolved functions fail here and not in the middle of decoding.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        const char* error = ::dlerror();
        why = error != nullptr ? error : path + ": cannot be loaded";
        return nullptr;
    }
    using Entry = const VelmarDecoderApi* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, kDecoderEntryName));
    if (entry == nullptr) {
        why = path + ": no " + kDecoderEntryName;
        return nullptr;
    }
    const VelmarDecoderApi* api = entry();
    const std::string refusal = DecoderTableRefusal(api, identity_);
    if (!refusal.empty()) {
        why = path + ": " + refusal;
        return nullptr;
    }
    return api;
}

const VelmarDecoderApi* CDecoderModule::Table()
{
    // Held through the load, so a second caller waits and finds the table the first one stored.
    const std::lock_guard<std::mutex> hold(lock_);
    if (table_ != nullptr)
        return table_;
    std::string why;
    table_ = LoadLocked(why);
    if (table_ == nullptr && !told_) {
        told_ = true;
        std::fprintf(stderr, "%s files cannot be opened: %s\n", format_, why.c_str());
    }
    return table_;
}

}  // namespace velmar
