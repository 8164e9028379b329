#include "toolkit/DecodedDataQueueNormalAllocator.h"

#include <cstring>

#include "platform/PageMemory.h"

namespace velmar {

bool CDecodedDataQueue::NormalAllocator::StoreBlock(std::span<const std::uint8_t> data,
                                                    void*& handle)
{
    handle = nullptr;
    if (data.empty())
        return true;
    void* copy = PageAlloc(data.size());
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
        if (destination.size() < bytes)
            return false;
        std::memcpy(destination.data(), handle, bytes);
        delivered = bytes;
    }
    PageFree(handle, bytes);
    return true;
}

}  // namespace velmar
