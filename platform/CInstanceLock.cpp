/*
 * Takes and drops an exclusive flock on a file it opens itself; the descriptor is the only state,
 * so fd_ >= 0 means that the lock is held.
 */
#include "platform/CInstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

namespace velmar {

CInstanceLock::~CInstanceLock()
{
    Release();
}

CInstanceLock::Outcome CInstanceLock::Acquire(const std::filesystem::path& lockFile,
                                              std::string* error)
{
    // An open descriptor of the same file would conflict even within this process, so without this
    // a repeated Acquire would report kHeldElsewhere.
    Release();
    const auto fail = [error](std::string text) {
        if (error != nullptr)
            *error = std::move(text);
        return Outcome::kUnavailable;
    };
    if (lockFile.empty())
        return fail("no lock file");
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(lockFile.string() + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Outcome::kHeldElsewhere;
        return fail(lockFile.string() + ": " + std::strerror(err));
    }
    fd_ = fd;
    return Outcome::kAcquired;
}

void CInstanceLock::Release()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace velmar
