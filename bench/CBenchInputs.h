#pragma once

// A benchmark's input files, made once in a folder of their own by the
// reference tools and removed with it when the program ends.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "CBenchFolder.h"

namespace velmar::bench {

class CBenchInputs {
public:
    // `make(folder)` writes the files and says whether every step worked;
    // the `scratch` files it needed on the way are removed after it.
    template <class Make>
    CBenchInputs(const std::string& tag, Make make, std::initializer_list<const char*> scratch)
        : folder_(tag)
    {
        if (!folder_.made())
            return;
        made_ = make(folder_.path().string());
        std::error_code ec;
        for (const char* name : scratch)
            std::filesystem::remove(folder_ / name, ec);
    }

    bool made() const { return made_; }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    CBenchFolder folder_;
    bool made_ = false;
};

}  // namespace velmar::bench
