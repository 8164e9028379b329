// A module that must never be loaded: on load it leaves a file named by
// VELMAR_MARKER_FILE, so a test can tell that it ran.
#include <cstdio>
#include <cstdlib>

namespace {

struct Marker {
    Marker()
    {
        if (const char* path = std::getenv("VELMAR_MARKER_FILE")) {
            if (std::FILE* f = std::fopen(path, "w")) {
                std::fputs("loaded\n", f);
                std::fclose(f);
            }
        }
    }
};

const Marker marker;

}  // namespace
