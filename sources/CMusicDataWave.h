#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CRiffFile.h"
#include "sources/CMusicData.h"

namespace velmar {

// RIFF WAVE files: the sample bytes of the "data" chunk exactly as stored,
// title and artist from an "id3 " chunk or the LIST/INFO texts.
class CMusicDataWave final : public CMusicData {
public:
    CMusicDataWave();
    ~CMusicDataWave() override;

    const SourceTypeInfo* GetTypeInfo() override { return &typeInfo_; }
    SourceResult Open(const OpenParams& params) override;
    SourceResult GetTrackCount(std::int32_t* count) override;
    SourceResult GetTrackInfo(std::int32_t index, TrackInfo* info) override;
    SourceResult SetPlayRange(std::uint32_t start, std::uint32_t end,
                              std::uint32_t offset) override;
    SourceResult ReadBlock(void** buffer, std::uint32_t* bytes) override;
    bool GetDamage(TrackDamage* damage) override;

    // Bytes of one CD frame: nAvgBytesPerSec / 75, at least 1.
    std::uint32_t BytesPerFrame() const { return bytesPerFrame_; }

private:
    void Close();
    void ReadId3Chunk(const RiffChunk& riff);
    void ReadInfoTexts(const RiffChunk& riff);
    SourceResult Fail(SourceResult code);

    CRiffFile file_;
    TrackInfo info_;
    std::u16string typeName_;
    SourceTypeInfo typeInfo_;
    std::uint64_t dataSize_ = 0;
    std::uint64_t dataOffset_ = 0;
    std::uint64_t position_ = 0;
    std::uint32_t bytesPerFrame_ = 1;
    std::uint32_t rangeStart_ = 0;
    std::uint32_t rangeEnd_ = 0;
    std::uint32_t currentFrame_ = 0;
    // Bytes of one sample frame in the file; the track's format may widen it.
    std::uint32_t fileAlign_ = 1;
    std::uint32_t fileBytesPerSecond_ = 0;
    // 8-bit PCM is delivered in a 16-bit container.
    bool widen8_ = false;
    bool firstBlock_ = true;  // the next block starts a range
    std::vector<std::uint8_t> narrow_;
    RiffChunk dataChunk_;
    // What the data chunk claims where the file holds less; 0 when it holds it all.
    std::uint64_t claimedSize_ = 0;
    // The byte where reading found the file shorter than at its open.
    std::uint64_t endedAt_ = kNoByte;
    static constexpr std::uint64_t kNoByte = ~std::uint64_t{0};
};

}  // namespace velmar
