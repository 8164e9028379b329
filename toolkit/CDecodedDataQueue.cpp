/*
 * Passes decoded blocks between threads through one shared queue object. The handle's methods
 * forward to it and, when there is none, answer NoQueue or zero or do nothing. A push stores the
 * record and has the allocator copy the bytes; a pop has them copied into the caller's buffer and
 * drops the record. The inner methods work under the queue's lock, and the handle wakes the
 * waiting producer or calls the data listener after that lock is released.
 */
#include "toolkit/CDecodedDataQueue.h"

#include <algorithm>
#include <new>

#include "platform/CSingleLock.h"
#include "toolkit/DecodedDataQueueImpl.h"
#include "toolkit/DecodedDataQueueNormalAllocator.h"

namespace velmar {

CDecodedDataQueue::CDecodedDataQueue(std::unique_ptr<Allocator> allocator, std::uint32_t capacity)
    : impl_(std::make_shared<Impl>(std::move(allocator), capacity))
{
}

QueueResult CDecodedDataQueue::Push(const DecodedBlock* block, std::uint32_t limit)
{
    if (!impl_)
        return QueueResult::NoQueue;
    const QueueResult answer = impl_->Push(block, limit);
    if (answer == QueueResult::Done)
        impl_->NotifyData();
    return answer;
}

QueueResult CDecodedDataQueue::Pop(DecodedBlock* record, CBlockBuffer* buffer)
{
    if (!impl_)
        return QueueResult::NoQueue;
    const QueueResult answer = impl_->Pop(record, buffer);
    if (answer == QueueResult::Done)
        impl_->WakeRoomWaiter();
    return answer;
}

QueueResult CDecodedDataQueue::Clear()
{
    if (!impl_)
        return QueueResult::NoQueue;
    const QueueResult answer = impl_->Clear();
    impl_->WakeRoomWaiter();
    impl_->NotifyData();  // the consumer's slot may now be at the front
    return answer;
}

QueueResult CDecodedDataQueue::ClearSlot(std::int32_t slot)
{
    if (!impl_)
        return QueueResult::NoQueue;
    const QueueResult answer = impl_->ClearSlot(slot);
    impl_->WakeRoomWaiter();
    impl_->NotifyData();
    return answer;
}

QueueResult CDecodedDataQueue::CountSlot(std::int32_t slot, std::uint32_t& count)
{
    return impl_ ? impl_->CountSlot(slot, count) : QueueResult::NoQueue;
}

std::uint32_t CDecodedDataQueue::GetCapacity() const
{
    return impl_ ? impl_->GetCapacity() : 0;
}

void CDecodedDataQueue::SetDataListener(std::function<void()> listener)
{
    if (impl_)
        impl_->SetDataListener(std::move(listener));
}

void CDecodedDataQueue::WaitForRoom()
{
    if (impl_)
        impl_->WaitForRoom();
}

void CDecodedDataQueue::WakeRoomWaiter()
{
    if (impl_)
        impl_->WakeRoomWaiter();
}

void CDecodedDataQueue::Impl::SetDataListener(std::function<void()> listener)
{
    std::lock_guard lock(listenerLock_);
    dataListener_ = std::move(listener);
}

void CDecodedDataQueue::Impl::NotifyData()
{
    // The listener runs under this lock, so a SetDataListener call from another thread waits for a
    // run in progress, and the old listener is no longer running once that call returns.
    std::lock_guard lock(listenerLock_);
    if (dataListener_)
        dataListener_();
}

CDecodedDataQueue::Impl::Impl(std::unique_ptr<Allocator> allocator, std::uint32_t capacity)
    : capacity_(capacity), allocator_(std::move(allocator))
{
    if (!allocator_)
        allocator_ = std::make_unique<NormalAllocator>();
}

CDecodedDataQueue::Impl::~Impl()
{
    // The blocks go back before the allocator is destroyed, because their handles belong to it.
    CSingleLock<CCriticalSection> lock(*this);
    for (DecodedBlock& stored : blocks_)
        Release(stored);
    blocks_.clear();
    allocator_.reset();
}

// Gives a block's memory back by taking it with an empty destination. With a sequential allocator
// this must be done from the oldest block on.
void CDecodedDataQueue::Impl::Release(DecodedBlock& stored)
{
    std::uint32_t delivered = 0;
    allocator_->TakeBlock(stored.data, stored.bytes, {}, delivered);
    stored.data = nullptr;
}

QueueResult CDecodedDataQueue::Impl::Push(const DecodedBlock* block, std::uint32_t limit)
{
    // A block that claims bytes but carries none cannot be copied.
    if (block == nullptr || (block->bytes != 0 && block->data == nullptr))
        return QueueResult::NullArgument;
    CSingleLock<CCriticalSection> lock(*this);
    // The smaller non-zero bound wins. Capacity 8 with limit 3 refuses the push once 3 blocks are
    // queued, limit 20 still stops at 8, and capacity 0 with limit 3 stops at 3. With both zero
    // the queue grows until memory runs out.
    std::uint32_t effective = capacity_;
    if (limit != 0)
        effective = capacity_ == 0 ? limit : std::min(limit, capacity_);
    if (effective != 0 && blocks_.size() >= effective)
        return QueueResult::Full;

    // The record goes in first: once a block is in the sequential stream it
    // can only be taken back in stream order, so nothing may fail after it.
    try {
        blocks_.push_back(*block);
    } catch (const std::bad_alloc&) {
        return QueueResult::NoMemory;
    }
    DecodedBlock& stored = blocks_.back();
    // The copied record still points at the caller's memory. Clearing the pointer keeps a block of
    // zero bytes from holding on to it.
    stored.data = nullptr;
    if (block->bytes != 0) {
        const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(block->data),
                                                  block->bytes);
        void* handle = nullptr;
        if (!allocator_->StoreBlock(bytes, handle)) {
            // The record is taken out again, so that no queued block claims bytes that were not
            // stored.
            blocks_.pop_back();
            return QueueResult::NoMemory;
        }
        stored.data = handle;
    }
    return QueueResult::Done;
}

QueueResult CDecodedDataQueue::Impl::Pop(DecodedBlock* record, CBlockBuffer* buffer)
{
    if (record == nullptr || buffer == nullptr)
        return QueueResult::NullArgument;
    CSingleLock<CCriticalSection> lock(*this);
    // Read before the reset below, which wipes the slot as well. After Empty or OtherSlot the
    // caller must set record->slot again before the next try.
    const std::int32_t wanted = record->slot;
    *record = DecodedBlock{};
    if (blocks_.empty())
        return QueueResult::Empty;
    DecodedBlock& oldest = blocks_.front();
    // Blocks are not skipped: a slot with blocks further back waits until the ones in front of
    // them have been taken or cleared.
    if (oldest.slot != wanted)
        return QueueResult::OtherSlot;
    // The buffer must be larger than the block, not just as large: a block of 4096 bytes with a
    // capacity of 4096 asks for 4097. If it cannot grow, the block stays queued and can be popped
    // later.
    if (oldest.bytes >= buffer->Capacity() &&
        !buffer->Reserve(static_cast<std::size_t>(oldest.bytes) + 1))
        return QueueResult::NoMemory;
    std::uint32_t delivered = 0;
    if (!allocator_->TakeBlock(oldest.data, oldest.bytes, buffer->Bytes(), delivered))
        return QueueResult::NoMemory;
    *record = oldest;
    // The copied record carries the allocator's handle, which means nothing to the caller, so it
    // is replaced by the buffer's address.
    record->data = delivered != 0 ? buffer->Data() : nullptr;
    record->bytes = delivered;
    blocks_.pop_front();
    return QueueResult::Done;
}

QueueResult CDecodedDataQueue::Impl::Clear()
{
    CSingleLock<CCriticalSection> lock(*this);
    for (DecodedBlock& stored : blocks_)
        Release(stored);
    blocks_.clear();
    // Reset only after the blocks are released and their records gone, since their handles refer
    // to this store.
    allocator_->ResetStore();
    return QueueResult::Done;
}

QueueResult CDecodedDataQueue::Impl::ClearSlot(std::int32_t slot)
{
    CSingleLock<CCriticalSection> lock(*this);
    // Stream blocks can only leave in the order they were written.
    if (allocator_->IsSequential())
        return QueueResult::Sequential;
    // The memory is released before the records are erased, because the handles are kept in the
    // records.
    for (DecodedBlock& stored : blocks_) {
        if (stored.slot == slot)
            Release(stored);
    }
    std::erase_if(blocks_, [&](const DecodedBlock& stored) { return stored.slot == slot; });
    return QueueResult::Done;
}

QueueResult CDecodedDataQueue::Impl::CountSlot(std::int32_t slot, std::uint32_t& count)
{
    CSingleLock<CCriticalSection> lock(*this);
    count = static_cast<std::uint32_t>(
        std::count_if(blocks_.begin(), blocks_.end(),
                      [&](const DecodedBlock& stored) { return stored.slot == slot; }));
    return QueueResult::Done;
}

}  // namespace velmar
