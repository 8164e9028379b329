#include "platform/CReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>

#include "platform/TextConvert.h"

namespace velmar {

CReadFile& CReadFile::operator=(CReadFile&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
    }
    return *this;
}

bool CReadFile::Open(std::u16string_view path)
{
    Close();
    if (path.empty())
        return false;
    const std::string name = Utf16ToPath(path);
    if (name.find('\0') != std::string::npos)
        return false;
    // Non-blocking, so that a pipe without a writer is refused instead of waited for.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return false;
    }
    // O_NONBLOCK kept a FIFO from blocking the open; on the regular file that
    // passed the check above it changes nothing, so it is not cleared.
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void CReadFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

std::int64_t CReadFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const
{
    if (fd_ < 0)
        return -1;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return 0;
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got =
            ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace velmar
