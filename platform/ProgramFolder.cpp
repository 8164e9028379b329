/*
 * Picks the program's folder from two candidate paths: the first is taken as given when absolute,
 * the second only after it resolves to a regular file. The reason is cleared on entry, so an
 * earlier one cannot linger after a success.
 */
#include "platform/ProgramFolder.h"

namespace velmar {

std::filesystem::path ProgramFolderFrom(const std::filesystem::path& procExe, const char* startedAs,
                                        std::string& why)
{
    why.clear();
    if (!procExe.empty() && procExe.is_absolute())
        return procExe.parent_path();
    if (startedAs == nullptr || *startedAs == '\0') {
        why = "/proc/self/exe cannot be read and the start path is unknown";
        return {};
    }
    const std::filesystem::path started(startedAs);
    // A relative start path depends on a working directory that may have changed since.
    if (!started.is_absolute()) {
        why = "/proc/self/exe cannot be read and the program was started by a relative path";
        return {};
    }
    std::error_code ec;
    // canonical follows links, so a start through a link gives the real file's folder, not the
    // link's.
    const std::filesystem::path real = std::filesystem::canonical(started, ec);
    if (ec || !std::filesystem::is_regular_file(real, ec)) {
        why = "/proc/self/exe cannot be read and " + started.string() + " cannot be resolved";
        return {};
    }
    return real.parent_path();
}

}  // namespace velmar
