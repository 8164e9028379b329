/*
 * Gathers the toolkit's playback reports into one snapshot that the front end reads with Take or
 * Peek. The report methods change state_ under mutex_ and call the hooks only after releasing it,
 * so a hook may itself call Take without a deadlock. The counters only go up, so a late reader can
 * compare them with its last copy and see what it missed.
 */
#include "frontend/CPlayStateFollower.h"

#include <memory>

namespace velmar {

CPlayStateFollower::CPlayStateFollower(std::function<void()> wake,
                                       std::function<void(const std::u16string&)> refused)
    : wake_(std::move(wake)), refused_(std::move(refused))
{
    state_.lastChange = Clock::now();
}

void CPlayStateFollower::OnPlayStateChanged(std::int32_t kind, std::intptr_t data)
{
    {
        std::lock_guard lock(mutex_);
        state_.lastChange = Clock::now();
        if (kind == kPlayStatePlaying) {
            // For this kind, data is a pointer to a PlayingInfo that this method owns and deletes.
            // If it is null, index and length keep the previous track's values, yet the start
            // still counts.
            std::unique_ptr<PlayingInfo> info(reinterpret_cast<PlayingInfo*>(data));
            if (info) {
                state_.index = info->index;
                state_.length = info->lengthSeconds;
            }
            state_.elapsed = 0;
            ++state_.started;
            state_.listEnded = false;  // played on (a server's list goes on)
            state_.newTrack = true;
        } else if (kind == kPlayStateStopped) {
            ++state_.stops;
        } else if (kind == kPlayStatePause) {
            // The sense is inverted: 0 means paused, any other value means running.
            state_.paused = data == 0;
        }
    }
    if (wake_)
        wake_();
}

void CPlayStateFollower::OnPlayTime(std::int32_t trackSeconds, std::int32_t)
{
    {
        std::lock_guard lock(mutex_);
        // Returning here also skips the wake: reports of 12, 12 and 12 seconds wake the front end
        // once.
        if (state_.elapsed == trackSeconds)
            return;  // whole seconds are what a front end shows
        state_.elapsed = trackSeconds;
    }
    if (wake_)
        wake_();
}

void CPlayStateFollower::OnTrackTitle(std::u16string* title, bool)
{
    const std::unique_ptr<std::u16string> owned(title);
    {
        std::lock_guard lock(mutex_);
        ++state_.unplayable;
        state_.lastChange = Clock::now();
    }
    if (refused_)
        refused_(owned ? *owned : std::u16string());
    if (wake_)
        wake_();
}

void CPlayStateFollower::OnListEnded()
{
    {
        std::lock_guard lock(mutex_);
        state_.listEnded = true;
        state_.lastChange = Clock::now();
    }
    if (wake_)
        wake_();
}

PlayStateSnapshot CPlayStateFollower::Take()
{
    std::lock_guard lock(mutex_);
    PlayStateSnapshot copy = state_;
    // Two starts between two Takes show as one newTrack, but raise started by 2.
    state_.newTrack = false;
    return copy;
}

PlayStateSnapshot CPlayStateFollower::Peek()
{
    std::lock_guard lock(mutex_);
    return state_;
}

}  // namespace velmar
