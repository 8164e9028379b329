#pragma once

#include "plugins/dsd/CFileInfo_DSD.h"

namespace velmar {

// Reader of DSF files: planar blocks of 4096 bytes per channel.
class CFileInfo_DSF final : public CFileInfo_DSD {
public:
    static constexpr std::uint32_t kBlockBytes = 4096;
    static constexpr std::uint64_t kDataOffset = 92;

    std::int32_t GetName(char16_t* buffer, std::int32_t size) override;
    std::int32_t GetExtension(char16_t* buffer, std::int32_t size) override;
    std::int32_t GetVersion(char16_t* buffer, std::int32_t size) override;
    std::int32_t GetBlockSamples(std::int32_t* samples) override;

protected:
    void ParseHeader() override;
    bool ReadWords(std::uint64_t first, std::uint64_t count, std::uint8_t* out) override;

private:
    // Bit order of the sample bytes: DSF's usual one keeps the earliest sample in bit 0.
    bool lsbFirst_ = true;
};

}  // namespace velmar
