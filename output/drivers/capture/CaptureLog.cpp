/*
 * Opens, appends and closes the log for each line, so no descriptor stays open between calls.
 */
#include "output/drivers/capture/CaptureLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmar {

void AppendCaptureLog(const std::filesystem::path& folder, const std::string& line)
{
    const std::filesystem::path path = folder / kCaptureLogName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write per line, so lines of several writers never mix.
    const std::string text = line + "\n";
    std::size_t done = 0;
    // A short write goes on behind the bytes already taken and an interrupted one is repeated;
    // another failure drops the rest of the line silently.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace velmar
