/*
 * Stores blocks in one stream of the page store, with the writer ahead and the reader following,
 * and falls back to ordinary pages block by block. The handle tells TakeBlock where a block lies,
 * so both kinds can mix in one queue as long as stream blocks leave in order.
 */
#include "toolkit/DecodedDataQueueSequentialAWEAllocator.h"

namespace velmar {

CDecodedDataQueue::SequentialAWEAllocator::SequentialAWEAllocator(const AWESetUpOptions& options)
    : memory_(std::make_unique<AWEMemory>())
{
    if (!SetUp(*memory_, options)) {
        // Without reader and writer, every block takes the fallback path.
        memory_.reset();
        return;
    }
    reader_ = std::make_unique<AWEMemorySequentialReader>(memory_.get());
    writer_ = std::make_unique<AWEMemorySequentialWriter>(memory_.get());
}

bool CDecodedDataQueue::SequentialAWEAllocator::ResetStore()
{
    if (writer_) {
        // Give back whatever the reader has not passed yet.
        const std::uint64_t page = memory_->PageSize();
        // Rounds up to whole pages before the writer is reset: with 4096-byte pages, position
        // 10000 gives 12288.
        const std::uint64_t used = (writer_->Position() + page - 1) / page * page;
        memory_->Discard(0, used);
        reader_->Reset();
        writer_->Reset();
    }
    return fallback_.ResetStore();
}

bool CDecodedDataQueue::SequentialAWEAllocator::StoreBlock(std::span<const std::uint8_t> data,
                                                           void*& handle)
{
    // A failed transfer leaves the writer in place, so the whole block goes to the fallback and
    // the stream has no gap.
    if (writer_ && !data.empty() && TransferNext(*writer_, data)) {
        handle = StreamMarker();
        return true;
    }
    return fallback_.StoreBlock(data, handle);
}

bool CDecodedDataQueue::SequentialAWEAllocator::TakeBlock(void* handle, std::uint32_t bytes,
                                                          std::span<std::uint8_t> destination,
                                                          std::uint32_t& delivered)
{
    if (!reader_ || handle != StreamMarker())
        return fallback_.TakeBlock(handle, bytes, destination, delivered);
    delivered = 0;
    if (destination.empty()) {
        if (!SkipNext(*reader_, bytes))
            return false;
    } else if (destination.size() < bytes || !TransferNext(*reader_, destination.first(bytes))) {
        return false;
    }
    delivered = bytes;
    return true;
}

}  // namespace velmar
