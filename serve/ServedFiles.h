#pragma once

// What the daemon serves as a song: a file the player reads by its name, not
// a playlist file (whose entries could point anywhere).

#include <filesystem>

namespace velmar::serve {

bool IsServedFile(const std::filesystem::path& path);

}  // namespace velmar::serve
