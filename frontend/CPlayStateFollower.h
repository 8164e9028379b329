#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/TkCallback.h"

namespace velmar {

// What a front end knows of playback from the toolkit's reports.
struct PlayStateSnapshot {
    std::chrono::steady_clock::time_point lastChange;  // last start, stop or refusal
    std::int32_t index = -1;                           // list index of the last started track
    std::uint32_t length = 0;                          // its whole seconds
    std::int32_t elapsed = 0;                          // whole seconds played of it
    int started = 0;                                   // tracks started
    int stops = 0;
    int unplayable = 0;  // requested tracks that could not be played
    bool paused = false;
    bool newTrack = false;  // a track started since the last Take
    // Playback has ended: the toolkit said so once the device had played the
    // last sample, or once nothing more could play. A stop report alone is no
    // end (the player reports one for a track it skips). A later start clears it.
    bool listEnded = false;
};

// Follows the play state through the toolkit's callback. The toolkit calls
// it on the player, reader and renderer timer threads; every report updates
// the snapshot under one lock and then calls the wake hook (outside the
// lock), so the front end's main thread can wait on its own event instead
// of polling. The refusal hook gets each unplayable track's name, on the
// player thread. Both hooks are fixed at construction.
class CPlayStateFollower : public ITkCallback {
public:
    using Clock = std::chrono::steady_clock;

    CPlayStateFollower(std::function<void()> wake,
                       std::function<void(const std::u16string&)> refused);

    void OnBeforePlay() override {}
    void OnPlayStateChanged(std::int32_t kind, std::intptr_t data) override;
    void OnPlayTime(std::int32_t trackSeconds, std::int32_t playlistSeconds) override;
    void OnPlaylistChanged(std::int32_t) override {}
    void OnReservedFlag(bool) override {}
    void OnReserved() override {}
    void OnTrackTitle(std::u16string* title, bool userFlag) override;
    void OnListEnded() override;

    // A copy of the state; clears newTrack. Any thread.
    PlayStateSnapshot Take();
    PlayStateSnapshot Peek();

private:
    std::function<void()> wake_;
    std::function<void(const std::u16string&)> refused_;
    std::mutex mutex_;
    PlayStateSnapshot state_;
};

}  // namespace velmar
