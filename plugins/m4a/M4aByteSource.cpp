/*
 * Serves positioned reads from one source at a time, since opening either kind closes the previous
 * one first.
 */
#include "plugins/m4a/M4aByteSource.h"

#include <algorithm>
#include <cstring>

namespace velmar {

bool CM4aByteSource::OpenFile(std::u16string_view path)
{
    Close();
    return file_.Open(path);
}

void CM4aByteSource::OpenMemory(std::span<const std::uint8_t> image)
{
    Close();
    // Only the view is stored, so the caller's bytes must outlive it.
    image_ = image;
    memoryOpen_ = true;
}

void CM4aByteSource::Close()
{
    file_.Close();
    image_ = {};
    memoryOpen_ = false;
}

std::int64_t CM4aByteSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const
{
    if (file_.IsOpen())
        return file_.ReadAt(offset, into);
    if (!memoryOpen_)
        return -1;
    // Must precede the subtraction below, which would wrap for an offset past the end.
    if (offset >= image_.size())
        return 0;
    const std::size_t n = std::min<std::uint64_t>(into.size(), image_.size() - offset);
    std::memcpy(into.data(), image_.data() + offset, n);
    return static_cast<std::int64_t>(n);
}

}  // namespace velmar
