#include "sources/CMusicData.h"

#include <cstring>
#include <utility>

#include "platform/PageBlock.h"

namespace velmar {

std::int32_t CMusicData::Open(const OpenParams&)
{
    return kMdOk;
}

std::int32_t CMusicData::GetTrackCount(std::int32_t*)
{
    return kMdOk;
}

std::int32_t CMusicData::GetTrackInfo(std::int32_t, TrackInfo*)
{
    return kMdOk;
}

std::int32_t CMusicData::SetPlayRange(std::uint32_t, std::uint32_t, std::uint32_t)
{
    return kMdOk;
}

// Hands out nothing; callers take 0 with no buffer as the end of the data.
std::int32_t CMusicData::ReadBlock(void** buffer, std::uint32_t* bytes)
{
    if (buffer != nullptr)
        *buffer = nullptr;
    if (bytes != nullptr)
        *bytes = 0;
    return kMdOk;
}

CMusicData::~CMusicData()
{
    PageBlockFree(spare_);
}

void* CMusicData::AllocBuffer(std::uint32_t bytes)
{
    if (bytes == 0)
        return nullptr;
    const std::size_t capacity = PageBlockCapacity(spare_);
    // Not a large block for a small one: that would hold memory for nothing.
    if (capacity >= bytes && capacity / 2 <= bytes) {
        void* block = std::exchange(spare_, nullptr);
        std::memset(block, 0, bytes);
        return block;
    }
    return PageBlockAlloc(bytes);
}

bool CMusicData::FreeBuffer(void* buffer)
{
    if (PageBlockCapacity(buffer) == 0)
        return false;
    if (spare_ == nullptr) {
        spare_ = buffer;
        return true;
    }
    return PageBlockFree(buffer);
}

std::int32_t CMusicData::GetDsdFlag(std::int32_t* flag)
{
    if (flag != nullptr)
        *flag = 0;
    return kMdOk;
}

std::int32_t CMusicData::SetDsdMode(std::int32_t)
{
    return kMdOk;
}

std::int32_t CMusicData::GetJoinFlag(std::int32_t* flag)
{
    if (flag == nullptr)
        return kMdErrBadArgument;
    *flag = 1;
    return kMdOk;
}

}  // namespace velmar
