#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmar {

// A regular file opened for reading by positioned reads. Directories,
// devices and pipes are refused, so every parser sees a real file size.
class CReadFile {
public:
    CReadFile() = default;
    ~CReadFile() { Close(); }
    CReadFile(const CReadFile&) = delete;
    CReadFile& operator=(const CReadFile&) = delete;
    CReadFile(CReadFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
    CReadFile& operator=(CReadFile&& other) noexcept;

    bool Open(std::u16string_view path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const { return size_; }
    // Bytes read at offset (fewer at the end of the file, 0 past it), -1 on an I/O error.
    std::int64_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace velmar
