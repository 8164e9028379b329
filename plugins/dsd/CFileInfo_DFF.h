#pragma once

#include "plugins/dsd/CFileInfo_DSD.h"

namespace velmar {

// Reader of DSDIFF files with uncompressed, byte-interleaved DSD data.
class CFileInfo_DFF final : public CFileInfo_DSD {
public:
    std::u16string_view Name() const override { return u"DFF Plugin"; }
    std::u16string_view Extension() const override { return u"DFF"; }
    std::u16string_view Version() const override { return u"1.0.2"; }
    std::int32_t BlockSamples() const override;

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
