/*
 * Serves file reads from one buffered window. Request only notes a range, cut to the buffer's
 * size; Fetch reads from the file when the window does not cover it. The returned span points into
 * the buffer, so a later Fetch or Reserve may overwrite or free it.
 */
#include "sources/CSmartFileReader.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace velmar {

bool CSmartFileReader::Open(std::u16string_view path)
{
    Close();
    if (!Reserve(kDefaultBufferBytes))
        return false;
    return file_.Open(path);
}

void CSmartFileReader::Close()
{
    file_.Close();
    windowOffset_ = 0;
    windowBytes_ = 0;
    requestOffset_ = 0;
    requestBytes_ = 0;
}

void CSmartFileReader::Request(std::uint64_t offset, std::size_t count)
{
    requestOffset_ = offset;
    requestBytes_ = std::min(count, buffer_.size());
}

std::span<const std::uint8_t> CSmartFileReader::Fetch()
{
    // Testing the start first keeps the subtractions from wrapping. With 500 bytes held from 1000,
    // 50 at 1450 fit, but 200 at 1400 exceed the 100 left and cause a new read from 1400.
    const bool inWindow = requestOffset_ >= windowOffset_ &&
                          requestOffset_ - windowOffset_ <= windowBytes_ &&
                          requestBytes_ <= windowBytes_ - (requestOffset_ - windowOffset_);
    if (!inWindow) {
        windowOffset_ = requestOffset_;
        windowBytes_ = 0;
        const std::int64_t got = file_.ReadAt(requestOffset_, buffer_);
        if (got <= 0)
            return {};
        windowBytes_ = static_cast<std::size_t>(got);
    }
    const std::size_t skip = static_cast<std::size_t>(requestOffset_ - windowOffset_);
    const std::size_t available = std::min(requestBytes_, windowBytes_ - skip);
    return {buffer_.data() + skip, available};
}

bool CSmartFileReader::Reserve(std::size_t bytes)
{
    try {
        buffer_.resize(bytes);
        buffer_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    windowOffset_ = 0;
    windowBytes_ = 0;
    requestBytes_ = std::min(requestBytes_, buffer_.size());
    return true;
}

}  // namespace velmar
