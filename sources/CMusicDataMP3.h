#pragma once

#include <cstdint>
#include <memory>

#include "sources/CMusicData.h"

namespace velmar {

class CMusicDataMP3Impl;

// MPEG audio Layer III files, decoded to 16-bit PCM with the encoder delay,
// the decoder delay and the padding trimmed, so that album tracks join
// without gaps.
class CMusicDataMP3 final : public CMusicData {
public:
    CMusicDataMP3();
    ~CMusicDataMP3() override;

    const SourceTypeInfo* GetTypeInfo() override;
    SourceResult Open(const OpenParams& params) override;
    SourceResult GetTrackCount(std::int32_t* count) override;
    SourceResult GetTrackInfo(std::int32_t index, TrackInfo* info) override;
    SourceResult SetPlayRange(std::uint32_t start, std::uint32_t end,
                              std::uint32_t offset) override;
    SourceResult ReadBlock(void** buffer, std::uint32_t* bytes) override;
    bool GetDamage(TrackDamage* damage) override;

private:
    std::unique_ptr<CMusicDataMP3Impl> impl_;
};

}  // namespace velmar
