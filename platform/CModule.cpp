/*
 * Holds one dlopen handle and finds the folder of the running program. Load drops the previous
 * module before anything else, so a failed call leaves nothing loaded, and pointers from Symbol
 * must not be used after Free. ModuleFolder only gathers the executable's link and the path it was
 * started by; ProgramFolderFrom decides.
 */
#include "platform/CModule.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <cstdio>
#include <mutex>

#include "platform/ProgramFolder.h"

namespace velmar {

CModule& CModule::operator=(CModule&& other) noexcept
{
    // On self-assignment, Free would close the very handle about to be taken over.
    if (this != &other) {
        Free();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

bool CModule::Load(const std::filesystem::path& path)
{
    Free();
    // Only a full path: a relative one would be found from the working
    // directory, which whoever starts the program chooses.
    if (!path.is_absolute()) {
        lastError_ = path.string() + ": not loaded by a relative path";
        return false;
    }
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // Reading dlerror also clears it, so the text is fetched once and kept.
        const char* err = ::dlerror();
        lastError_ = err ? err : "cannot load module";
        return false;
    }
    lastError_.clear();
    return true;
}

void CModule::Free()
{
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

void* CModule::Symbol(const char* name) const
{
    if (handle_ == nullptr || name == nullptr)
        return nullptr;
    return ::dlsym(handle_, name);
}

std::filesystem::path ModuleFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto* startedAs = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    std::string why;
    std::filesystem::path folder =
        ProgramFolderFrom(ec ? std::filesystem::path() : exe, startedAs, why);
    if (folder.empty()) {
        // One message per process, with the reason of the first failure.
        static std::once_flag told;
        std::call_once(told, [&] {
            std::fprintf(stderr, "velmar: no plug-ins or output bridge are loaded: %s\n",
                         why.c_str());
        });
    }
    return folder;
}

}  // namespace velmar
