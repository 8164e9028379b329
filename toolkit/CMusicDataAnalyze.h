#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/TrackInfo.h"
#include "core/WaveFormat.h"
#include "sources/CMusicData.h"

namespace velmar {

class CPluginCtrl;

// The opened source of one player slot. The player thread opens it and sets
// ranges, the slot's reader thread reads from it: every call on the source
// is made under the holder's lock. The format and the track the open learnt
// are answered without it, so that the player never waits for a read that
// waits for a slow disk.
class CMusicDataAnalyze {
public:
    CMusicDataAnalyze() = default;
    ~CMusicDataAnalyze();
    CMusicDataAnalyze(const CMusicDataAnalyze&) = delete;
    CMusicDataAnalyze& operator=(const CMusicDataAnalyze&) = delete;

    SourceResult Open(const std::shared_ptr<CPluginCtrl>& plugins, std::int32_t kind,
                      const std::u16string& path, bool gapless, double thresholdDb);
    // offset counts from start; end is inclusive.
    SourceResult SetSlotRange(std::uint32_t offset, std::uint32_t start, std::uint32_t end);
    // As the source's ReadBlock, except that a success without bytes is the end of data.
    SourceResult ReadBlock(void** buffer, std::uint32_t* bytes);
    void FreeBuffer(void* buffer);
    // Bytes the range still holds, whole sample frames.
    std::uint64_t ByteCount();
    std::int32_t GetJoinFlag();
    std::int32_t GetDsdFlag();
    // The source's account of what reading met; false when nothing.
    bool GetDamage(TrackDamage* damage);

    WAVEFORMATEX Format();
    TrackInfo Track();

private:
    std::mutex lock_;
    std::unique_ptr<CMusicData> source_;
    // Written under both locks (by Open), read under either.
    std::mutex factsLock_;
    WAVEFORMATEX format_{};
    TrackInfo track_;
    std::uint32_t start_ = 0;
    std::uint32_t end_ = 0;
    std::uint32_t offset_ = 0;
};

}  // namespace velmar
