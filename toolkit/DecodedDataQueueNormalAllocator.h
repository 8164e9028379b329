#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "toolkit/DecodedDataQueueAllocator.h"

namespace velmar {

// Page memory for every block. A taken block's pages are kept for the next
// blocks of its size, a few of them, instead of going back to the system at
// once: a fresh mapping costs page faults, and its release a TLB flush on
// every core the player's threads run on, for every block of a track.
class CDecodedDataQueue::NormalAllocator : public CDecodedDataQueue::Allocator {
public:
    NormalAllocator() = default;
    ~NormalAllocator() override;
    NormalAllocator(const NormalAllocator&) = delete;
    NormalAllocator& operator=(const NormalAllocator&) = delete;

    // At most this many blocks are kept for reuse.
    static constexpr std::size_t kSpareBlocks = 8;

    bool IsSequential() const override { return false; }
    bool ResetStore() override { return true; }
    bool StoreBlock(std::span<const std::uint8_t> data, void*& handle) override;
    bool TakeBlock(void* handle, std::uint32_t bytes, std::span<std::uint8_t> destination,
                   std::uint32_t& delivered) override;
    std::size_t SpareBlocks() const { return spare_.size(); }

private:
    void Release(void* block, std::size_t bytes);

    std::vector<std::pair<void*, std::size_t>> spare_;  // block, bytes
};

}  // namespace velmar
