#pragma once

#include <cstdint>
#include <span>

#include "toolkit/CDecodedDataQueue.h"

namespace velmar {

// Where the queue keeps its copies of the blocks. Called only under the queue's lock.
class CDecodedDataQueue::Allocator {
public:
    virtual ~Allocator() = default;
    // True when blocks must be taken back in the order they were stored.
    virtual bool IsSequential() const = 0;
    // Forgets every stored block at once (the queue is empty).
    virtual bool ResetStore() = 0;
    // Copies data (not empty) and gives a handle for it.
    virtual bool StoreBlock(std::span<const std::uint8_t> data, void*& handle) = 0;
    // Copies the block's bytes into destination and releases it; with an
    // empty destination it only releases. On failure the block is kept.
    virtual bool TakeBlock(void* handle, std::uint32_t bytes, std::span<std::uint8_t> destination,
                           std::uint32_t& delivered) = 0;
};

}  // namespace velmar
