#pragma once

// Runs the real velmar-play as a child process: its exit status, what it
// printed and the most memory it held.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmar::test {

struct PlayerProcessRun {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
    std::uint64_t peakKib = 0;  // the largest resident size of the run
};

// `command` is run in `folder` (argv[0] first) under a kill after two
// minutes, so a run that hangs fails instead of stopping the suite; its
// input is /dev/null.
PlayerProcessRun RunPlayerProcess(const std::vector<std::string>& command,
                                  const std::filesystem::path& folder);

}  // namespace velmar::test
