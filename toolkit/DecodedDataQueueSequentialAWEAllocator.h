#pragma once

#include <memory>

#include "toolkit/AWEMemory.h"
#include "toolkit/AWEMemorySequentialReader.h"
#include "toolkit/AWEMemorySequentialWriter.h"
#include "toolkit/DecodedDataQueueNormalAllocator.h"

namespace velmar {

// Expand to RAM: blocks are written one after another into the page store and
// read back in the same order. Without a store, or once it is full, blocks go
// to ordinary page memory instead.
class CDecodedDataQueue::SequentialAWEAllocator : public CDecodedDataQueue::Allocator {
public:
    SequentialAWEAllocator() : SequentialAWEAllocator(AWESetUpOptions{}) {}
    explicit SequentialAWEAllocator(const AWESetUpOptions& options);

    bool IsSequential() const override { return true; }
    bool ResetStore() override;
    bool StoreBlock(std::span<const std::uint8_t> data, void*& handle) override;
    bool TakeBlock(void* handle, std::uint32_t bytes, std::span<std::uint8_t> destination,
                   std::uint32_t& delivered) override;

    // Null when the store could not be had.
    const AWEMemory* Memory() const { return memory_.get(); }
    const AWEMemorySequentialReader* Reader() const { return reader_.get(); }
    const AWEMemorySequentialWriter* Writer() const { return writer_.get(); }

private:
    // The handle of a block that lies in the stream.
    void* StreamMarker() { return this; }

    std::unique_ptr<AWEMemory> memory_;
    std::unique_ptr<AWEMemorySequentialReader> reader_;
    std::unique_ptr<AWEMemorySequentialWriter> writer_;
    NormalAllocator fallback_;
};

}  // namespace velmar
