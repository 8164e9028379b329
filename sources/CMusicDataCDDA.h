#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CdromTransport.h"
#include "sources/CMusicData.h"
#include "sources/CdCommands.h"

namespace velmar {

// The audio tracks of a CD: 44.1 kHz 16-bit stereo PCM exactly as stored.
// The path names the drive's device node ("/dev/sr0"); it is every track's
// path. Sector numbers serve as CD frames. Every drive access of every CD
// source holds one process-wide lock.
class CMusicDataCDDA final : public CMusicData {
public:
    // Talks to the drive through SCSI generic.
    CMusicDataCDDA();
    explicit CMusicDataCDDA(std::unique_ptr<ICdromTransport> transport);
    ~CMusicDataCDDA() override;

    SourceResult Open(const OpenParams& params) override;
    SourceResult GetTrackCount(std::int32_t* count) override;
    SourceResult GetTrackInfo(std::int32_t index, TrackInfo* info) override;
    SourceResult SetPlayRange(std::uint32_t start, std::uint32_t end,
                              std::uint32_t offset) override;
    SourceResult ReadBlock(void** buffer, std::uint32_t* bytes) override;

    // The lock that serialises access to every drive of the process.
    static std::mutex& DriveLock();

    static constexpr std::uint32_t kReadSpeedKBps = 1200;

private:
    bool OpenDevice();

    std::unique_ptr<ICdromTransport> transport_;
    std::u16string drive_;
    std::vector<CdTrackEntry> tracks_;  // the audio tracks, in disc order
    WAVEFORMATEX format_{};
    std::uint32_t rangeStart_ = 0;
    std::uint32_t rangeEnd_ = 0;
    std::uint32_t current_ = 0;
};

}  // namespace velmar
