#pragma once

#include <filesystem>

namespace velmar {

// Where the single-instance lock and socket live: $XDG_RUNTIME_DIR when it is
// an absolute path to a folder of ours, else /tmp/velmar-<uid>, made 0700 and
// used only when it is a real folder that belongs to us and nobody else can
// enter. Empty when neither can be had.
std::filesystem::path InstanceRuntimeFolder();
// The lock file and the socket of the folder above (empty when it is empty).
std::filesystem::path InstanceLockPath();
std::filesystem::path InstanceSocketPath();

}  // namespace velmar
