#pragma once

#include <filesystem>
#include <string>

namespace velmar {

// Where the single-instance lock and socket live: $XDG_RUNTIME_DIR when it is
// an absolute path to a folder of ours, else velmar-<uid> in $TMPDIR (when
// absolute) or /tmp, made 0700 and used only when it is a real folder that
// belongs to us and nobody else can enter. Empty when neither can be had;
// whyNot then says what was wrong with the fallback.
std::filesystem::path InstanceRuntimeFolder(std::string* whyNot = nullptr);
// The lock file and the socket of the folder above (empty when it is empty).
std::filesystem::path InstanceLockPath();
std::filesystem::path InstanceSocketPath();

}  // namespace velmar
