#pragma once

#include <filesystem>
#include <string>

namespace velmar {

// A shared object loaded at run time (plug-ins, the bridge library).
class CModule {
public:
    CModule() = default;
    ~CModule() { Free(); }
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;
    CModule(CModule&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    CModule& operator=(CModule&& other) noexcept;

    // Loads with every symbol resolved now and kept private to the module;
    // a relative path is refused.
    bool Load(const std::filesystem::path& path);
    void Free();
    bool Loaded() const { return handle_ != nullptr; }
    // nullptr when the module has no such export.
    void* Symbol(const char* name) const;
    // The loader's last complaint, for error texts.
    const std::string& LastError() const { return lastError_; }

private:
    void* handle_ = nullptr;
    std::string lastError_;
};

// The folder that holds the running program (see ProgramFolderFrom); empty,
// said once on standard error, when it cannot be had without trusting the caller.
std::filesystem::path ModuleFolder();

}  // namespace velmar
