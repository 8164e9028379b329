#pragma once

#include <cstdio>
#include <string>

namespace velmar::serve {

// One line of the daemon's own on standard error (the journal under systemd).
inline void Say(const std::string& text)
{
    std::fprintf(stderr, "velmar-play: %s\n", text.c_str());
}

}  // namespace velmar::serve
