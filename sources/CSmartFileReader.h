#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/CReadFile.h"

namespace velmar {

// Buffered random access to one file: a request is served from the window
// already in the buffer when it lies wholly inside it, otherwise one whole
// buffer is read from the requested offset.
class CSmartFileReader {
public:
    static constexpr std::size_t kDefaultBufferBytes = 1u << 20;

    bool Open(std::u16string_view path);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    std::uint64_t FileSize() const { return file_.Size(); }
    std::size_t BufferSize() const { return buffer_.size(); }

    // Remembers the request; the count is cut to the buffer size.
    void Request(std::uint64_t offset, std::size_t count);
    // The bytes of the last request that exist (fewer at the end of the
    // file, none on a read error). Valid until the next Fetch or Reserve.
    std::span<const std::uint8_t> Fetch();
    // Request and Fetch in one.
    std::span<const std::uint8_t> Read(std::uint64_t offset, std::size_t count)
    {
        Request(offset, count);
        return Fetch();
    }
    // Resizes the buffer (the window is dropped); false when memory cannot be had.
    bool Reserve(std::size_t bytes);

private:
    CReadFile file_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t windowOffset_ = 0;
    std::size_t windowBytes_ = 0;
    std::uint64_t requestOffset_ = 0;
    std::size_t requestBytes_ = 0;
};

}  // namespace velmar
