#include "platform/CAtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace velmar {
namespace {

bool Fail(std::string* error, const std::string& what)
{
    if (error != nullptr)
        *error = what + ": " + std::strerror(errno);
    return false;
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
    Discard();
    failed_ = false;
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty())
        folder = ".";
    std::string name = ".";
    name += target_.filename().string();
    name += ".XXXXXX";
    std::string temp = (folder / name).string();
    fd_ = ::mkstemp(temp.data());
    if (fd_ < 0) {
        failed_ = true;
        return Fail(error, "cannot create a file in " + folder.string());
    }
    temp_ = temp;
    // The new file gets the old one's permissions, or the usual ones.
    struct stat old {};
    const mode_t mode = ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd_, mode);
    return true;
}

bool CAtomicFile::Write(std::string_view data, std::string* error)
{
    if (fd_ < 0 || failed_)
        return false;
    while (!data.empty()) {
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
    if (::fsync(fd_) != 0) {
        Fail(error, "cannot write " + temp_);
        Discard();
        return false;
    }
    const int fd = fd_;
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
    temp_.clear();
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty())
        folder = ".";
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
