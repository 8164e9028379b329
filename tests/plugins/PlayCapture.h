#pragma once

// velmar-play run end to end on a file-capture device, and what it captured.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugins/PcmFixtures.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar::test {

struct PlayRun {
    int status = -1;  // the exit status, -1 when the player did not exit
    std::string err;  // what it wrote on stderr
};

// velmar-play on a capture device with `environment` put before it.
inline PlayRun Play(const TempDir& dir, const std::string& device, const std::string& files,
                    const std::string& environment = "")
{
    const std::filesystem::path err = dir / "err.txt";
    const std::string command = environment + " " + Quote(VELMAR_PLAY_BIN) + " --quiet --device '" +
                                device + "' " + files + " </dev/null >/dev/null 2>" + Quote(err);
    const int raw = std::system(command.c_str());
    const std::vector<std::uint8_t> text = ReadBytes(err);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(text.begin(), text.end())};
}

// The one capture file of a run.
inline std::optional<CaptureFile> OnlyCapture()
{
    const std::vector<std::filesystem::path> files = ListCaptureFiles(CaptureFolder());
    EXPECT_EQ(files.size(), 1u) << "one run of the device";
    if (files.size() != 1)
        return std::nullopt;
    std::string error;
    auto capture = ReadCaptureFile(files[0], &error);
    EXPECT_TRUE(capture) << error;
    return capture;
}

}  // namespace velmar::test

#endif
