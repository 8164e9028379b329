#pragma once

#include "toolkit/DecodedDataQueueAllocator.h"

namespace velmar {

// Fresh page memory for every block, given back when the block is taken.
class CDecodedDataQueue::NormalAllocator : public CDecodedDataQueue::Allocator {
public:
    bool IsSequential() const override { return false; }
    bool ResetStore() override { return true; }
    bool StoreBlock(std::span<const std::uint8_t> data, void*& handle) override;
    bool TakeBlock(void* handle, std::uint32_t bytes, std::span<std::uint8_t> destination,
                   std::uint32_t& delivered) override;
};

}  // namespace velmar
