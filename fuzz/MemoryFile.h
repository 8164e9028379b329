/*
 * Puts the bytes into an anonymous memfd and names it through /proc/self/fd, so code that opens by
 * path can read them without a file on disk. The path holds only while the object lives.
 */
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/TextConvert.h"

namespace velmar::fuzz {

// The input as a file in memory, reachable by path like any file on disk.
class CMemoryFile {
public:
    CMemoryFile(const std::uint8_t* data, std::size_t size)
        : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC))
    {
        std::size_t done = 0;
        // One write may take fewer bytes than asked, so each pass resumes at done.
        while (fd_ >= 0 && done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }
    ~CMemoryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;

    bool Valid() const { return fd_ >= 0; }
    std::u16string Path() const { return Utf8ToUtf16("/proc/self/fd/" + std::to_string(fd_)); }

private:
    int fd_;
};

}  // namespace velmar::fuzz
