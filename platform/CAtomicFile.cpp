/*
 * Writes new contents to a hidden, locked temporary beside the target and renames it into place.
 * The order is Open, any number of Writes, then Commit; fd_ and temp_ carry the temporary between
 * them, and failed_ makes a Write error stick so that Commit refuses. Discard closes and unlinks
 * whatever is still held, for the destructor, a failed Commit or a new Open.
 */
#include "platform/CAtomicFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace velmar {
namespace {

bool Fail(std::string* error, const std::string& what)
{
    // Reads errno, so callers report before Discard, whose close and unlink may overwrite it.
    if (error != nullptr)
        *error = what + ": " + std::strerror(errno);
    return false;
}

// For the target "a.ini" the name ".a.ini.Xy12Zq" matches: 5 + 8 = 13 characters, with the dots
// and the six alphanumerics in place.
bool IsTempName(std::string_view name, std::string_view target)
{
    // "." target "." and the six letters or digits mkstemp puts in.
    if (name.size() != target.size() + 8 || name[0] != '.' ||
        name.substr(1, target.size()) != target || name[target.size() + 1] != '.')
        return false;
    for (const char c : name.substr(target.size() + 2)) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum)
            return false;
    }
    return true;
}

// Temporaries of an earlier writer of the same target that died before its
// rename. A live writer holds a lock on its temporary, so only files whose
// lock can be taken are removed; only our own regular files.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& target)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name, target))
            continue;
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of that name from
        // stalling the open.
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

CAtomicFile::CAtomicFile(std::filesystem::path target) : target_(std::move(target)) {}

CAtomicFile::~CAtomicFile()
{
    Discard();
}

void CAtomicFile::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool CAtomicFile::Open(std::string* error)
{
    // A second Open drops an unfinished temporary and clears the earlier failure.
    Discard();
    failed_ = false;
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty())
        folder = ".";
    RemoveStaleTemporaries(folder, target_.filename().string());
    std::string name = ".";
    name += target_.filename().string();
    name += ".XXXXXX";
    std::string temp = (folder / name).string();
    fd_ = ::mkstemp(temp.data());
    if (fd_ < 0) {
        failed_ = true;
        return Fail(error, "cannot create a file in " + folder.string());
    }
    // Set only once mkstemp has created the file and filled in its name, so Discard has no name to
    // unlink after a failed creation.
    temp_ = temp;
    // Held until the file is closed: tells a later writer it is not stale.
    ::flock(fd_, LOCK_EX);
    // The new file gets the old one's permissions, or the usual ones.
    struct stat old {};
    // mkstemp creates the file owner-only, hence the explicit mode; the mask drops the file type
    // bits from st_mode.
    const mode_t mode = ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd_, mode);
    return true;
}

bool CAtomicFile::Write(std::string_view data, std::string* error)
{
    if (fd_ < 0 || failed_)
        return false;
    while (!data.empty()) {
        // write may take fewer bytes than asked: if 4 of 10 go out, the loop continues with the
        // other 6.
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed_ = true;
            return Fail(error, "cannot write " + temp_);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool CAtomicFile::Commit(std::string* error)
{
    if (fd_ < 0 || failed_) {
        Discard();
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (::fsync(fd_) != 0) {
        Fail(error, "cannot write " + temp_);
        Discard();
        return false;
    }
    const int fd = fd_;
    // Cleared before close, so that Discard does not close the same number again, which another
    // thread may have been given by then.
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail(error, "cannot write " + temp_);
        Discard();
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        Fail(error, "cannot replace " + target_.string());
        Discard();
        return false;
    }
    // The temporary's name is gone after the rename; forgetting it keeps the destructor from
    // unlinking that path.
    temp_.clear();
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty())
        folder = ".";
    // The target is already replaced here, so a folder that cannot be opened or flushed does not
    // change the result.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view data,
                         std::string* error)
{
    CAtomicFile file(target);
    return file.Open(error) && file.Write(data, error) && file.Commit(error);
}

}  // namespace velmar
