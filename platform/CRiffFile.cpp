/*
 * Walks RIFF chunks with one read position over a small cache. Descend reads headers from that
 * position and, on a match, fills in the caller's chunk and moves behind its header; Ascend later
 * moves behind its data. The first RF64 header met without a parent makes ReadDs64 collect the
 * 64-bit sizes, which LargeSize then puts in place of marked 32-bit ones. The outer chunk must
 * therefore be descended into before its large inner chunks.
 */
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

std::uint64_t Le64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

constexpr std::uint32_t kFourCCData = MakeFourCC("data");
constexpr std::uint32_t kLargeMark = 0xFFFFFFFFu;
// ds64: RIFF size, data size, sample count (8 bytes each), table length.
constexpr std::size_t kDs64FixedBytes = 28;
// A 4-byte id and an 8-byte size.
constexpr std::size_t kDs64EntryBytes = 12;

}  // namespace

bool CRiffFile::Open(std::u16string_view path)
{
    // Also forgets the cached bytes and RF64 sizes, which would otherwise be applied to the new
    // file.
    Close();
    return file_.Open(path);
}

void CRiffFile::Close()
{
    file_.Close();
    position_ = 0;
    cacheOffset_ = 0;
    cacheBytes_ = 0;
    rf64_ = rf64Sizes_ = false;
    rf64RiffSize_ = rf64DataSize_ = 0;
    rf64TableCount_ = 0;
}

void CRiffFile::ReadDs64(std::uint64_t at)
{
    // Chunk header, fixed part and eight table entries: 8 + 28 + 96 = 132 bytes. A shorter read is
    // accepted from 36 bytes on, as the table may be empty.
    std::array<std::uint8_t, 8 + kDs64FixedBytes + kDs64EntryBytes * 8> bytes{};
    const std::int64_t got = ReadAt(at, bytes);
    if (got < static_cast<std::int64_t>(8 + kDs64FixedBytes) || Le32(bytes.data()) != kFourCCDs64)
        return;  // an RF64 file without its sizes: its large chunks stay unknown
    const std::uint32_t size = Le32(bytes.data() + 4);
    if (size < kDs64FixedBytes)
        return;
    const std::uint8_t* body = bytes.data() + 8;
    rf64Sizes_ = true;
    rf64RiffSize_ = Le64(body);
    rf64DataSize_ = Le64(body + 8);
    const std::uint32_t entries = Le32(body + 24);
    const std::size_t have =
        (static_cast<std::size_t>(got) - 8 - kDs64FixedBytes) / kDs64EntryBytes;
    const std::size_t inChunk = (size - kDs64FixedBytes) / kDs64EntryBytes;
    // The declared count is held to what was read, what the chunk holds and what the array takes.
    // With 20 entries declared in a chunk of size 52, (52 - 28) / 12 leaves 2.
    rf64TableCount_ =
        std::min({static_cast<std::size_t>(entries), have, inChunk, rf64Table_.size()});
    for (std::size_t i = 0; i < rf64TableCount_; ++i) {
        const std::uint8_t* e = body + kDs64FixedBytes + i * kDs64EntryBytes;
        rf64Table_[i] = {Le32(e), Le64(e + 4)};
    }
}

std::uint64_t CRiffFile::LargeSize(std::uint32_t id, std::uint32_t declared) const
{
    if (!rf64Sizes_ || declared != kLargeMark)
        return declared;
    if (id == kFourCCRf64)
        return rf64RiffSize_;
    if (id == kFourCCData)
        return rf64DataSize_;
    for (std::size_t i = 0; i < rf64TableCount_; ++i) {
        if (rf64Table_[i].id == id)
            return rf64Table_[i].size;
    }
    // A marked chunk that the table does not list keeps 0xFFFFFFFF as its size.
    return declared;
}

bool CRiffFile::Descend(RiffChunk& chunk, const RiffChunk* parent, RiffFind find)
{
    if (!file_.IsOpen())
        return false;
    // dataOffset lies before the form type, which size includes, so the sum is the parent's end
    // for RIFF and LIST chunks too.
    const std::uint64_t limit =
        parent != nullptr ? parent->dataOffset + parent->size : file_.Size();
    // Works on a copy, so a failed search leaves position_ alone and another id can be looked for
    // from the same place.
    std::uint64_t pos = position_;
    while (pos + 8 <= limit) {
        // Twelve bytes bring in the form type as well; a plain chunk at the end of the file may
        // have only its 8.
        std::array<std::uint8_t, 12> header{};
        const std::int64_t got = ReadAt(pos, header);
        if (got < 8)
            return false;
        const std::uint32_t id = Le32(header.data());
        const bool outer = id == kFourCCRiff || id == kFourCCRf64;
        const bool hasType = outer || id == kFourCCList;
        if (hasType && got < 12)
            return false;
        // Set even if the sizes turn out to be absent, so ds64 is tried once per opened file. It
        // is expected after the id, size and form type, hence pos + 12.
        if (id == kFourCCRf64 && parent == nullptr && !rf64_) {
            rf64_ = true;
            ReadDs64(pos + 12);
        }
        const std::uint64_t size = LargeSize(id, Le32(header.data() + 4));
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
                match = outer && (chunk.formType == 0 || formType == chunk.formType);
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
        // Nothing lies after a chunk that reaches past its parent (and a
        // 64-bit size must not wrap the position).
        if (size > limit - pos - 8)
            return false;
        // Chunks start at even distances: from 100, a size of 5 leads to 100 + 8 + 5 + 1 = 114. A
        // LIST that does not match is stepped over whole; to search inside it, pass it as the
        // parent.
        pos += 8 + size + (size & 1u);
    }
    return false;
}

void CRiffFile::Ascend(const RiffChunk& chunk)
{
    // Computed from the chunk alone, so reads and seeks made inside it do not matter.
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
    // A read as large as the cache gains nothing from it and leaves its contents in place.
    if (into.size() >= cache_.size())
        return file_.ReadAt(offset, into);
    const bool inCache =
        offset >= cacheOffset_ && offset + into.size() <= cacheOffset_ + cacheBytes_;
    if (!inCache) {
        const std::int64_t got = file_.ReadAt(offset, cache_);
        if (got < 0) {
            // The failed read may have overwritten part of the cache, so none of it counts as
            // valid.
            cacheBytes_ = 0;
            return -1;
        }
        // The cache is refilled from the requested offset itself, so the small headers that follow
        // closely come from memory.
        cacheOffset_ = offset;
        cacheBytes_ = static_cast<std::size_t>(got);
    }
    const std::size_t skip = static_cast<std::size_t>(offset - cacheOffset_);
    // Near the end of the file the cache can hold less than was asked: 12 bytes wanted with 9 left
    // gives 9.
    const std::size_t n = std::min(into.size(), cacheBytes_ > skip ? cacheBytes_ - skip : 0);
    if (n > 0)
        std::memcpy(into.data(), cache_.data() + skip, n);
    return static_cast<std::int64_t>(n);
}

}  // namespace velmar
