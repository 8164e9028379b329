/*
 * Confirms an MP3 start by following the first header's frame length to a second header.
 */
#include "sources/Mp3FrameSearch.h"

#include "sources/Mp3FrameHeader.h"

namespace velmar {

bool QualifiesAsFirstFrame(std::span<const std::uint8_t> window)
{
    if (window.size() < 4)
        return false;
    const std::uint32_t first = Mp3HeaderAt(window);
    const std::uint32_t length = Mp3FrameLength(first);
    // Leaves four bytes past the first frame, so reading the second header stays inside the
    // window.
    if (length == 0 || window.size() - 4 < length)
        return false;
    const std::uint32_t second = Mp3HeaderAt(window.subspan(length));
    const std::uint32_t secondLength = Mp3FrameLength(second);
    return secondLength != 0 && window.size() - length >= secondLength;
}

}  // namespace velmar
