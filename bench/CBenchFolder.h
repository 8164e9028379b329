#pragma once

// A fresh folder for a benchmark program's files below the temporary
// directory, removed with everything in it when the object ends; and the
// shell command runner the file makers use.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace velmar::bench {

// Runs a command line with its output thrown away; true when it exits 0.
inline bool RunQuiet(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class CBenchFolder {
public:
    // `tag` names the folder (velmar-<tag>-XXXXXX); made() says whether it exists.
    explicit CBenchFolder(const std::string& tag)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("velmar-" + tag + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~CBenchFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;

    bool made() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The folder of a program that runs velmar-play: its captures and settings go
// below it. Made on first use; the program stops when it cannot be made.
inline const std::filesystem::path& PlayerRoot(const std::string& tag)
{
    static const CBenchFolder root(tag);
    static const bool ready = [] {
        if (!root.made())
            std::abort();
        ::setenv("XDG_DATA_HOME", root.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", root.path().c_str(), 1);
        return true;
    }();
    (void)ready;
    return root.path();
}

}  // namespace velmar::bench
