#pragma once

#include <filesystem>
#include <string>

namespace velmar {

// Where the running program's file lies, from what the kernel tells: the
// target of /proc/self/exe, else the path the program was started by
// (AT_EXECFN), taken only when absolute. argv[0] (and so dladdr on the
// program's own code) and the working directory are never used: the caller
// chooses both freely. An empty result comes with the reason in `why`.
std::filesystem::path ProgramFolderFrom(const std::filesystem::path& procExe, const char* startedAs,
                                        std::string& why);

}  // namespace velmar
