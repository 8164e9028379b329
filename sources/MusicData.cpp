/*
 * Supplies the plain answers that a source inherits from CMusicData when it has nothing of its own
 * to say. Calls mostly succeed without effect, no audio is delivered, and buffers come from the
 * page block functions.
 */
#include "sources/MusicData.h"

#include "platform/PageBlock.h"

namespace velmar {

std::int32_t CMusicData::Open(const OpenParams&)
{
    return kMdOk;
}

// The count is left unwritten despite kMdOk, so a caller must set its variable beforehand.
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

void* CMusicData::AllocBuffer(std::uint32_t bytes)
{
    return PageBlockAlloc(bytes);
}

bool CMusicData::FreeBuffer(void* buffer)
{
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

// Unlike GetDsdFlag, which tolerates null, this refuses it.
std::int32_t CMusicData::GetJoinFlag(std::int32_t* flag)
{
    if (flag == nullptr)
        return kMdErrBadArgument;
    *flag = 1;
    return kMdOk;
}

}  // namespace velmar
