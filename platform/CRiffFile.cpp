#include "platform/CRiffFile.h"

#include <algorithm>
#include <cstring>

namespace velmar {
namespace {

std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool CRiffFile::Open(std::u16string_view path)
{
    Close();
    return file_.Open(path);
}

void CRiffFile::Close()
{
    file_.Close();
    position_ = 0;
    cacheOffset_ = 0;
    cacheBytes_ = 0;
}

bool CRiffFile::Descend(RiffChunk& chunk, const RiffChunk* parent, RiffFind find)
{
    if (!file_.IsOpen())
        return false;
    const std::uint64_t limit =
        parent != nullptr ? parent->dataOffset + parent->size : file_.Size();
    std::uint64_t pos = position_;
    while (pos + 8 <= limit) {
        std::array<std::uint8_t, 12> header{};
        const std::int64_t got = ReadAt(pos, header);
        if (got < 8)
            return false;
        const std::uint32_t id = Le32(header.data());
        const std::uint32_t size = Le32(header.data() + 4);
        const bool hasType = id == kFourCCRiff || id == kFourCCList;
        if (hasType && got < 12)
            return false;
        const std::uint32_t formType = hasType ? Le32(header.data() + 8) : 0;
        bool match = false;
        switch (find) {
            case RiffFind::Next:
                match = true;
                break;
            case RiffFind::Chunk:
                match = id == chunk.id;
                break;
            case RiffFind::Riff:
                match = id == kFourCCRiff && (chunk.formType == 0 || formType == chunk.formType);
                break;
            case RiffFind::List:
                match = id == kFourCCList && (chunk.formType == 0 || formType == chunk.formType);
                break;
        }
        if (match) {
            chunk.id = id;
            chunk.size = size;
            chunk.formType = formType;
            chunk.dataOffset = pos + 8;
            position_ = pos + (hasType ? 12 : 8);
            return true;
        }
        pos += 8 + static_cast<std::uint64_t>(size) + (size & 1u);
    }
    return false;
}

void CRiffFile::Ascend(const RiffChunk& chunk)
{
    position_ = chunk.dataOffset + chunk.size + (chunk.size & 1u);
}

std::int64_t CRiffFile::Read(std::span<std::uint8_t> into)
{
    const std::int64_t got = ReadAt(position_, into);
    if (got > 0)
        position_ += static_cast<std::uint64_t>(got);
    return got;
}

std::int64_t CRiffFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into)
{
    if (into.size() >= cache_.size())
        return file_.ReadAt(offset, into);
    const bool inCache =
        offset >= cacheOffset_ && offset + into.size() <= cacheOffset_ + cacheBytes_;
    if (!inCache) {
        const std::int64_t got = file_.ReadAt(offset, cache_);
        if (got < 0) {
            cacheBytes_ = 0;
            return -1;
        }
        cacheOffset_ = offset;
        cacheBytes_ = static_cast<std::size_t>(got);
    }
    const std::size_t skip = static_cast<std::size_t>(offset - cacheOffset_);
    const std::size_t n = std::min(into.size(), cacheBytes_ > skip ? cacheBytes_ - skip : 0);
    if (n > 0)
        std::memcpy(into.data(), cache_.data() + skip, n);
    return static_cast<std::int64_t>(n);
}

}  // namespace velmar
