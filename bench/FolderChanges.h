#pragma once

// Waits for a condition on files of one folder, waking whenever a file in it
// is created or written (inotify), never on a clock.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace velmar::bench {

class CFolderChanges {
public:
    explicit CFolderChanges(const std::filesystem::path& folder)
    {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ::inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CREATE);
    }
    ~CFolderChanges() { ::close(fd_); }
    CFolderChanges(const CFolderChanges&) = delete;
    CFolderChanges& operator=(const CFolderChanges&) = delete;

    // True as soon as ready() is; false when timeoutMs pass first.
    template <class Ready>
    bool WaitUntil(Ready ready, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (ready())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left)) > 0) {
                char buffer[4096];
                while (::read(fd_, buffer, sizeof buffer) > 0) {
                }
            }
        }
    }

private:
    int fd_ = -1;
};

}  // namespace velmar::bench
