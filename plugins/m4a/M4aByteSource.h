#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/ReadFile.h"

namespace velmar {

// Positioned reads from a regular file or from a caller's memory image: the
// one way the decoder reaches the bytes, so a path is never handed to the
// demuxing library (whose own opener would follow URLs and protocols).
class CM4aByteSource {
public:
    bool OpenFile(std::u16string_view path);
    void OpenMemory(std::span<const std::uint8_t> image);
    void Close();
    bool IsOpen() const { return file_.IsOpen() || memoryOpen_; }
    std::uint64_t Size() const { return file_.IsOpen() ? file_.Size() : image_.size(); }
    // Bytes read (fewer at the end, 0 past it), -1 on an I/O error.
    std::int64_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

private:
    CReadFile file_;
    std::span<const std::uint8_t> image_;
    bool memoryOpen_ = false;
};

}  // namespace velmar
