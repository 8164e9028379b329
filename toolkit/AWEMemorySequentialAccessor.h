#pragma once

#include <cstdint>
#include <span>

namespace velmar {

class AWEMemory;
class AWEMemorySequentialReader;
class AWEMemorySequentialWriter;

// A place in the page store's one sequential stream: the page that holds the
// next byte and the offset in it. The writer appends, the reader takes back in
// the same order; neither locks (the queue's lock covers them).
class AWEMemorySequentialAccessor {
public:
    enum class Direction : std::int32_t { kRead = 0, kWrite = 1 };

    virtual ~AWEMemorySequentialAccessor() = default;

    AWEMemory* Memory() const { return memory_; }
    std::uint32_t PageIndex() const { return pageIndex_; }
    std::uint32_t Offset() const { return offset_; }
    Direction GetDirection() const { return direction_; }
    // Bytes of the stream before the place.
    std::uint64_t Position() const;
    // Back to the start of the stream.
    void Reset()
    {
        pageIndex_ = 0;
        offset_ = 0;
    }

protected:
    AWEMemorySequentialAccessor(AWEMemory* memory, Direction direction)
        : memory_(memory), direction_(direction)
    {
    }

private:
    friend bool TransferNext(AWEMemorySequentialWriter& writer, std::span<const std::uint8_t> data);
    friend bool TransferNext(AWEMemorySequentialReader& reader,
                             std::span<std::uint8_t> destination);
    friend bool SkipNext(AWEMemorySequentialAccessor& accessor, std::uint32_t bytes);

    bool Move(std::uint8_t* buffer, std::uint64_t bytes);

    AWEMemory* memory_;
    std::uint32_t pageIndex_ = 0;
    std::uint32_t offset_ = 0;
    Direction direction_;
};

// Appends data at the writer's place and advances it. Fails without moving
// when the stream has no room for the whole block (or the memory is missing).
bool TransferNext(AWEMemorySequentialWriter& writer, std::span<const std::uint8_t> data);
// Takes the next destination.size() bytes of the stream; the reader gives the
// pages it has passed back to the system.
bool TransferNext(AWEMemorySequentialReader& reader, std::span<std::uint8_t> destination);
// Advances over bytes without copying (dropping a block).
bool SkipNext(AWEMemorySequentialAccessor& accessor, std::uint32_t bytes);

}  // namespace velmar
