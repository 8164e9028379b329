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

    // A copy of the state; clears newTrack. Any thread.
    PlayStateSnapshot Take();
    PlayStateSnapshot Peek();

    // Playback has ended: the player (playState 0 from TkGetPlayState) has
    // stayed stopped for the settle time after the last report, and a track
    // started or the first one had the start time to do so. Pure.
    static bool Ended(const PlayStateSnapshot& state, std::int32_t playState, Clock::time_point now,
                      Clock::time_point runStart);
    // How long the main loop may wait before judging the end again: while
    // playing the reports wake it, so up to a second; once stopped, until
    // the settle time or the start time is over. Pure.
    static int WaitLimitMs(const PlayStateSnapshot& state, std::int32_t playState,
                           Clock::time_point now, Clock::time_point runStart);

    static constexpr std::chrono::milliseconds kSettle{700};
    static constexpr std::chrono::seconds kFirstStart{5};

private:
    std::function<void()> wake_;
    std::function<void(const std::u16string&)> refused_;
    std::mutex mutex_;
    PlayStateSnapshot state_;
};

}  // namespace velmar
