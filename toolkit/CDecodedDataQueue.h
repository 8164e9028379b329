#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/CBlockBuffer.h"
#include "core/DecodedBlock.h"
#include "core/QueueResult.h"

namespace velmar {

// First-in first-out queue of decoded blocks from the reader threads to the
// renderer, each tagged with its player slot. It copies every block into
// memory of its own allocator. A handle: copies share one queue, which lives
// while any of them holds it. Every operation is safe from any thread.
class CDecodedDataQueue {
public:
    class Allocator;
    class NormalAllocator;
    class SequentialAWEAllocator;
    class Impl;

    CDecodedDataQueue() = default;
    CDecodedDataQueue(std::unique_ptr<Allocator> allocator, std::uint32_t capacity);
    explicit CDecodedDataQueue(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    bool HasQueue() const { return impl_ != nullptr; }

    // Copies the block in. limit 0 means the capacity; capacity 0 means no limit.
    QueueResult Push(const DecodedBlock* block, std::uint32_t limit);
    // Takes the oldest block when it belongs to record->slot, copying it into
    // buffer (grown when needed); record->data then points into buffer.
    QueueResult Pop(DecodedBlock* record, CBlockBuffer* buffer);
    QueueResult Clear();
    QueueResult ClearSlot(std::int32_t slot);
    QueueResult CountSlot(std::int32_t slot, std::uint32_t& count);
    std::uint32_t GetCapacity() const;
    // Called (on the pushing thread, without the queue's lock) after a push or
    // a clear, which may give the consumer a block to take.
    void SetDataListener(std::function<void()> listener);
    // Blocks until a block has left the queue since the last wait, or until
    // WakeRoomWaiter; for one producer at a time.
    void WaitForRoom();
    void WakeRoomWaiter();

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace velmar
