/*
 * Streams bytes through the paged store, mapping only the pages that each transfer touches.
 * Writing, reading and skipping all end in Move, which checks the range, copies if there is a
 * buffer and then advances page index and offset. A refused transfer returns false and leaves the
 * position unchanged.
 */
#include "toolkit/AWEMemorySequentialAccessor.h"

#include <cstring>

#include "toolkit/AWEMemory.h"
#include "toolkit/AWEMemorySequentialReader.h"
#include "toolkit/AWEMemorySequentialWriter.h"

namespace velmar {

std::uint64_t AWEMemorySequentialAccessor::Position() const
{
    const std::uint64_t pageSize = memory_ ? memory_->PageSize() : 0;
    return std::uint64_t{pageIndex_} * pageSize + offset_;
}

bool AWEMemorySequentialAccessor::Move(std::uint8_t* buffer, std::uint64_t bytes)
{
    if (memory_ == nullptr || !memory_->HoldsPages())
        return false;
    // All in 64 bits: the store spans 4 GiB, so page start times page size
    // and offset plus bytes both overflow 32 bits near its end.
    const std::uint64_t pageSize = memory_->PageSize();
    const std::uint64_t end = std::uint64_t{offset_} + bytes;
    // Zero only for an empty transfer at a page start; end - 1 would wrap around below.
    if (end == 0)
        return false;
    // With 4096-byte pages, offset 4000 and 200 bytes, end is 4200: two pages are mapped, one is
    // passed, and the new offset is 104.
    const std::uint64_t pages = (end - 1) / pageSize + 1;
    const std::uint64_t count = memory_->PageCount();
    if (pageIndex_ >= count || pages > count || pageIndex_ + pages > count)
        return false;

    const std::uint64_t windowStart = std::uint64_t{pageIndex_} * pageSize;
    const std::uint64_t windowBytes = pages * pageSize;
    const bool writing = direction_ == Direction::kWrite;
    if (buffer != nullptr && bytes != 0) {
        if (writing && !memory_->Commit(windowStart, windowBytes))
            return false;
        void* window = memory_->MapWindow(windowStart, windowBytes, writing);
        if (window == nullptr)
            return false;
        std::uint8_t* at = static_cast<std::uint8_t*>(window) + offset_;
        if (writing)
            std::memcpy(at, buffer, bytes);
        else
            std::memcpy(buffer, at, bytes);
        memory_->UnmapWindow(window, windowBytes);
    }

    const std::uint64_t passed = end / pageSize;
    // The stream is read once: whole pages behind the reader are never needed again.
    if (!writing && passed != 0)
        memory_->Discard(windowStart, passed * pageSize);
    // After the last page the index equals the page count, which the range check above refuses on
    // the next call.
    pageIndex_ += static_cast<std::uint32_t>(passed);
    offset_ = static_cast<std::uint32_t>(end % pageSize);
    return true;
}

bool TransferNext(AWEMemorySequentialWriter& writer, std::span<const std::uint8_t> data)
{
    // The writer only reads from the buffer.
    return writer.Move(const_cast<std::uint8_t*>(data.data()), data.size());
}

bool TransferNext(AWEMemorySequentialReader& reader, std::span<std::uint8_t> destination)
{
    return reader.Move(destination.data(), destination.size());
}

bool SkipNext(AWEMemorySequentialAccessor& accessor, std::uint32_t bytes)
{
    // Without a buffer nothing is copied, but the position advances, and when reading the passed
    // pages are still discarded.
    return accessor.Move(nullptr, bytes);
}

}  // namespace velmar
