// velmar-play on a source that stalls after its first block (a slow disk, a
// network share): the device opens with what is there instead of waiting
// for the queue to fill.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/AppFolders.h"
#include "plugins/PlayerProcess.h"
#include "support/CaptureFiles.h"
#include "support/TestEnvironment.h"

#ifdef VELMAR_PLAY_BIN

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

bool LogHas(const fs::path& folder, const std::string& prefix)
{
    const std::vector<std::string> lines = ReadCaptureLog(folder);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Waits on the folder's changes until its capture log holds a line that
// starts with prefix; false after a minute.
bool WaitForLogLine(const fs::path& folder, const std::string& prefix)
{
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, folder.c_str(), IN_MODIFY | IN_CREATE) < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool found = LogHas(folder, prefix);
    while (!found && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) > 0) {
            char events[4096];
            (void)!::read(fd, events, sizeof events);
        }
        found = LogHas(folder, prefix);
    }
    ::close(fd);
    return found;
}

TEST(SlowSource, TheDeviceOpensWhileTheReaderWaitsForTheDisk)
{
    TempDir dir;
    const fs::path work = dir / "work";
    fs::create_directories(work / "Plugin");
    fs::copy_file(VELMAR_PLAY_BIN, work / "velmar-play");
    fs::permissions(work / "velmar-play", fs::perms::owner_all);
    fs::copy_file(fs::path(VELMAR_TEST_PLUGIN_DIR) / "test-gate.ppi", work / "Plugin" / "gate.ppi");
    const fs::path track = dir / "track.gte";
    std::ofstream(track) << 88200 * 2;  // two seconds of the test source's words
    const fs::path gate = dir / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    ClearCaptureFolder(CaptureFolder());
    ASSERT_TRUE(EnsureFolder(CaptureFolder()));
    ASSERT_EQ(::setenv("VELMAR_TEST_GATE", gate.c_str(), 1), 0);

    PlayerProcessRun run;
    std::thread player([&] {
        run = RunPlayerProcess({(work / "velmar-play").string(), "--device",
                                "File capture (unpaced)", "--dsd", "native", track.string()},
                               work);
        // A player that never reached the gate must not leave the test waiting at it.
        const int unblock = ::open(gate.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0)
            ::close(unblock);
    });
    // Opening the writing end returns once the reader waits at the gate.
    const int writer = ::open(gate.c_str(), O_WRONLY | O_CLOEXEC);
    ::unsetenv("VELMAR_TEST_GATE");
    const bool opened = WaitForLogLine(CaptureFolder(), "open ");
    EXPECT_TRUE(opened) << "the device waited for the reader";
    if (writer >= 0)
        ::close(writer);
    player.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(LogHas(CaptureFolder(), "stop ")) << "the track played to its end";
}

}  // namespace
}  // namespace velmar::test

#endif
