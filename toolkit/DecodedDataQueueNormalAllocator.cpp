/*
 * Copies each block into pages of its own and recycles up to kSpareBlocks released ones. The
 * block's address serves as its handle, and its size must come back unchanged with it, since both
 * reuse and PageFree depend on it.
 */
#include "toolkit/DecodedDataQueueNormalAllocator.h"

#include <algorithm>
#include <cstring>

#include "platform/PageMemory.h"

namespace velmar {

// Frees only the spares; blocks still handed out must have been taken before.
CDecodedDataQueue::NormalAllocator::~NormalAllocator()
{
    for (const auto& [block, bytes] : spare_)
        PageFree(block, bytes);
}

bool CDecodedDataQueue::NormalAllocator::StoreBlock(std::span<const std::uint8_t> data,
                                                    void*& handle)
{
    handle = nullptr;
    // An empty block succeeds with a null handle, which TakeBlock accepts as nothing to deliver.
    if (data.empty())
        return true;
    void* copy = nullptr;
    // Only an exact size matches, so the size later given for the block is also that of its pages.
    const auto same = std::find_if(spare_.begin(), spare_.end(),
                                   [&](const auto& s) { return s.second == data.size(); });
    if (same != spare_.end()) {
        copy = same->first;
        spare_.erase(same);
    } else {
        copy = PageAlloc(data.size());
    }
    if (copy == nullptr)
        return false;
    std::memcpy(copy, data.data(), data.size());
    handle = copy;
    return true;
}

bool CDecodedDataQueue::NormalAllocator::TakeBlock(void* handle, std::uint32_t bytes,
                                                   std::span<std::uint8_t> destination,
                                                   std::uint32_t& delivered)
{
    delivered = 0;
    if (handle == nullptr)
        return true;
    if (!destination.empty()) {
        // Refused before anything is copied or released, so the caller can retry with a larger
        // buffer.
        if (destination.size() < bytes)
            return false;
        std::memcpy(destination.data(), handle, bytes);
        delivered = bytes;
    }
    Release(handle, bytes);
    return true;
}

void CDecodedDataQueue::NormalAllocator::Release(void* block, std::size_t bytes)
{
    if (spare_.size() < kSpareBlocks) {
        spare_.emplace_back(block, bytes);
        return;
    }
    PageFree(block, bytes);
}

}  // namespace velmar
