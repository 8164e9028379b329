#pragma once

#include <memory>

#include "platform/WorkerThread.h"
#include "toolkit/PlaylistCtrl.h"
#include "toolkit/ThrAudioPlayMessageFilter.h"

namespace velmar {

// The player thread: a worker thread without windows whose pump is the
// message filter. It owns the play state; the playback handlers fill its
// message map.
class CThrAudioPlay : public CWorkerThread {
public:
    explicit CThrAudioPlay(std::shared_ptr<CPlaylistCtrl> playlist);

    // Idle pause, split in two so a quit is never kept waiting long.
    static constexpr std::uint32_t kIdleSleepMs = 150;

protected:
    bool InitInstance() override;
    bool PumpMessage() override;
    bool HasPendingMessage() override;
    bool OnIdle(long count) override;

    std::shared_ptr<CPlaylistCtrl> playlist_;
    std::shared_ptr<CThrAudioPlayMessageFilter> filter_;
};

}  // namespace velmar
