#include "platform/CModule.h"

#include <dlfcn.h>

namespace velmar {

CModule& CModule::operator=(CModule&& other) noexcept
{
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
    // A path with a slash is taken as it stands: the loader never searches elsewhere.
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    handle_ = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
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
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace velmar
