#pragma once

#include "plugins/dsd/CFileInfo_DSD.h"

namespace velmar {

// Reader of DSF files: planar blocks of 4096 bytes per channel.
class CFileInfo_DSF final : public CFileInfo_DSD {
public:
    static constexpr std::uint32_t kBlockBytes = 4096;
    static constexpr std::uint64_t kDataOffset = 92;

    std::u16string_view Name() const override { return u"DSF Plugin"; }
    std::u16string_view Extension() const override { return u"DSF"; }
    std::u16string_view Version() const override { return u"1.0.2"; }
    std::int32_t BlockSamples() const override;

protected:
    void ParseHeader() override;
    bool ReadWords(std::uint64_t first, std::uint64_t count, std::uint8_t* out) override;

private:
    // Bit order of the sample bytes: DSF's usual one keeps the earliest sample in bit 0.
    bool lsbFirst_ = true;
};

}  // namespace velmar
