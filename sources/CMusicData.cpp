#include "sources/CMusicData.h"

#include <cstring>
#include <utility>

#include "platform/PageBlock.h"

namespace velmar {

SourceResult CMusicData::Open(const OpenParams&)
{
    return SourceResult::Ok;
}

SourceResult CMusicData::GetTrackCount(std::int32_t*)
{
    return SourceResult::Ok;
}

SourceResult CMusicData::GetTrackInfo(std::int32_t, TrackInfo*)
{
    return SourceResult::Ok;
}

SourceResult CMusicData::SetPlayRange(std::uint32_t, std::uint32_t, std::uint32_t)
{
    return SourceResult::Ok;
}

// Hands out nothing; callers take 0 with no buffer as the end of the data.
SourceResult CMusicData::ReadBlock(void** buffer, std::uint32_t* bytes)
{
    if (buffer != nullptr)
        *buffer = nullptr;
    if (bytes != nullptr)
        *bytes = 0;
    return SourceResult::Ok;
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
    // The last one given back is kept: after a short first block the blocks
    // of a second that follow must find one of their size.
    PageBlockFree(std::exchange(spare_, buffer));
    return true;
}

SourceResult CMusicData::GetDsdFlag(std::int32_t* flag)
{
    if (flag != nullptr)
        *flag = 0;
    return SourceResult::Ok;
}

SourceResult CMusicData::SetDsdMode(std::int32_t)
{
    return SourceResult::Ok;
}

SourceResult CMusicData::GetJoinFlag(std::int32_t* flag)
{
    if (flag == nullptr)
        return SourceResult::BadArgument;
    *flag = 1;
    return SourceResult::Ok;
}

bool CMusicData::GetDamage(TrackDamage*)
{
    return false;
}

std::u16string CMusicData::FailedPath() const
{
    return {};
}

}  // namespace velmar
