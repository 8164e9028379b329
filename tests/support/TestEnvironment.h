#pragma once

#include <filesystem>
#include <string>

namespace velmar::test {

// Points XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME at fresh 0700
// folders of this test process, so no test touches the user's own files.
void UsePrivateUserFolders();

// A fresh folder below the process's private root, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The environment under which the dynamic loader writes every object it maps
// to stderr.
inline constexpr const char* kTraceLoads = "LD_DEBUG=files";

// Whether a loader trace (the stderr of a run under kTraceLoads) names an
// object whose path holds `name`.
inline bool TraceMapped(const std::string& trace, const char* name)
{
    return trace.find(name) != std::string::npos;
}

}  // namespace velmar::test
