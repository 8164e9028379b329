#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/CCriticalSection.h"
#include "platform/CEvent.h"
#include "toolkit/DecodedDataQueueAllocator.h"

namespace velmar {

// The queue itself; every operation holds its lock throughout and none waits.
class CDecodedDataQueue::Impl : public CCriticalSection {
public:
    // capacity 0: no limit. A missing allocator means ordinary page memory.
    Impl(std::unique_ptr<Allocator> allocator, std::uint32_t capacity);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    QueueResult Push(const DecodedBlock* block, std::uint32_t limit);
    QueueResult Pop(DecodedBlock* record, CBlockBuffer* buffer);
    QueueResult Clear();
    QueueResult ClearSlot(std::int32_t slot);
    QueueResult CountSlot(std::int32_t slot, std::uint32_t& count);
    std::uint32_t GetCapacity() const { return capacity_; }
    void SetDataListener(std::function<void()> listener);
    void WaitForRoom() { room_.Wait(); }
    void WakeRoomWaiter() { room_.Set(); }
    void NotifyData();

private:
    void Release(DecodedBlock& stored);

    const std::uint32_t capacity_;
    std::unique_ptr<Allocator> allocator_;
    // Records in arrival order; data holds the allocator's handle.
    std::deque<DecodedBlock> blocks_;
    // Told of every block that may now be taken; called without the lock.
    std::mutex listenerLock_;
    std::function<void()> dataListener_;
    // Set whenever a block leaves (or a stop wants the waiter awake).
    CEvent room_{false, false};
};

}  // namespace velmar
