#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/CReadFile.h"

namespace velmar {

// Four-character chunk identifier as it lies in the file (little-endian).
constexpr std::uint32_t MakeFourCC(std::string_view id)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto c = static_cast<std::uint8_t>(i < id.size() ? id[i] : ' ');
        v |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    return v;
}

inline constexpr std::uint32_t kFourCCRiff = MakeFourCC("RIFF");
inline constexpr std::uint32_t kFourCCRf64 = MakeFourCC("RF64");
inline constexpr std::uint32_t kFourCCDs64 = MakeFourCC("ds64");
inline constexpr std::uint32_t kFourCCList = MakeFourCC("LIST");

// One chunk as found by Descend.
struct RiffChunk {
    std::uint32_t id = 0;
    std::uint64_t size = 0;        // as declared in the file (in ds64 for RF64's large chunks)
    std::uint32_t formType = 0;    // RIFF and LIST chunks only
    std::uint64_t dataOffset = 0;  // first byte after the size field
};

enum class RiffFind {
    Next,   // the chunk at the current position
    Chunk,  // the next chunk with the given id
    Riff,   // the next RIFF chunk (of the given form type unless 0)
    List,   // the next LIST chunk (of the given list type unless 0)
};

// Walks the chunks of a RIFF file for reading: descend into a chunk (found
// by id within a parent), ascend past it and its pad byte, seek, read.
// Every search stays inside the parent and moves forward by at least one
// chunk header, so damaged sizes can neither loop nor escape the file.
// RF64 files (the 64-bit form of RIFF) are walked alike: the outer chunk is
// found as a RIFF chunk, and a chunk whose 32-bit size is 0xFFFFFFFF takes
// its size from the ds64 chunk that follows the form type.
class CRiffFile {
public:
    bool Open(std::u16string_view path);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    std::uint64_t FileSize() const { return file_.Size(); }

    // chunk.id (and chunk.formType for Riff/List) say what to look for.
    // Leaves the position on the chunk's data (after the form type of RIFF
    // and LIST chunks). False when no such chunk lies within the parent
    // (the whole file without one).
    bool Descend(RiffChunk& chunk, const RiffChunk* parent, RiffFind find);
    // Moves to the first byte after the chunk, pad byte included.
    void Ascend(const RiffChunk& chunk);
    void Seek(std::uint64_t offset) { position_ = offset; }
    std::uint64_t Tell() const { return position_; }
    // Bytes read from the position (fewer at the end of the file), -1 on an I/O error.
    std::int64_t Read(std::span<std::uint8_t> into);

private:
    std::int64_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into);
    void ReadDs64(std::uint64_t at);
    std::uint64_t LargeSize(std::uint32_t id, std::uint32_t declared) const;

    // From the ds64 chunk of an RF64 file; empty for RIFF files.
    struct LargeChunk {
        std::uint32_t id = 0;
        std::uint64_t size = 0;
    };
    bool rf64_ = false;       // the outer chunk is RF64
    bool rf64Sizes_ = false;  // and its ds64 chunk was read
    std::uint64_t rf64RiffSize_ = 0;
    std::uint64_t rf64DataSize_ = 0;
    std::array<LargeChunk, 8> rf64Table_{};
    std::size_t rf64TableCount_ = 0;

    CReadFile file_;
    std::uint64_t position_ = 0;
    std::array<std::uint8_t, 4096> cache_{};
    std::uint64_t cacheOffset_ = 0;
    std::size_t cacheBytes_ = 0;
};

}  // namespace velmar
