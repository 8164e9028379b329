#pragma once

#include "plugins/dsd/CFileInfo_DSD.h"

namespace velmar {

// Reader of DSDIFF files with uncompressed, byte-interleaved DSD data.
class CFileInfo_DFF final : public CFileInfo_DSD {
public:
    std::int32_t GetName(char16_t* buffer, std::int32_t size) override;
    std::int32_t GetExtension(char16_t* buffer, std::int32_t size) override;
    std::int32_t GetVersion(char16_t* buffer, std::int32_t size) override;
    std::int32_t GetBlockSamples(std::int32_t* samples) override;

protected:
    void ParseHeader() override;
    bool ReadWords(std::uint64_t first, std::uint64_t count, std::uint8_t* out) override;

private:
    // One chunk's body; false ends the walk.
    bool TreatChunk(std::uint32_t id, std::uint64_t size, std::uint64_t bodyStart);
    // Reads a 32-bit count and that many text bytes, never past `end`.
    bool ReadCountedText(std::uint64_t end, DsdTagText& into);
    bool ReadComments(std::uint64_t end);

    // Texts of an ID3 chunk, which win over those of the DSDIFF chunks.
    DsdTagSet id3Tags_;
};

}  // namespace velmar
