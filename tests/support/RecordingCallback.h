#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/TkCallback.h"

namespace velmar::test {

// Records every report; takes ownership of what the reports hand over.
class RecordingCallback : public ITkCallback {
public:
    struct State {
        std::int32_t kind;
        std::intptr_t data;  // for kind 1: the length seconds of the PlayingInfo
    };

    void OnBeforePlay() override
    {
        std::lock_guard lock(mutex_);
        ++beforePlay;
    }
    void OnPlayStateChanged(std::int32_t kind, std::intptr_t data) override
    {
        std::lock_guard lock(mutex_);
        if (kind == kPlayStatePlaying) {
            std::unique_ptr<PlayingInfo> info(reinterpret_cast<PlayingInfo*>(data));
            states.push_back({kind, static_cast<std::intptr_t>(info->lengthSeconds)});
            playing.push_back(*info);
        } else {
            states.push_back({kind, data});
        }
    }
    void OnPlayTime(std::int32_t track, std::int32_t playlist) override
    {
        std::lock_guard lock(mutex_);
        times.emplace_back(track, playlist);
    }
    void OnPlaylistChanged(std::int32_t kind) override
    {
        std::lock_guard lock(mutex_);
        listChanges.push_back(kind);
    }
    void OnReservedFlag(bool) override {}
    void OnReserved() override {}
    void OnTrackTitle(std::u16string* title, bool userFlag) override
    {
        std::lock_guard lock(mutex_);
        std::unique_ptr<std::u16string> owned(title);
        titles.emplace_back(*owned, userFlag);
    }
    void OnListEnded() override
    {
        // The hook runs first, under the lock: whoever sees the end sees what it did.
        std::lock_guard lock(mutex_);
        if (onListEnded)
            onListEnded();
        listEnds.push_back(states.size());
    }

    std::mutex mutex_;
    int beforePlay = 0;
    std::vector<State> states;
    std::vector<PlayingInfo> playing;
    std::vector<std::pair<std::int32_t, std::int32_t>> times;
    std::vector<std::int32_t> listChanges;
    std::vector<std::pair<std::u16string, bool>> titles;
    // Per list end: how many play-state reports came before it.
    std::vector<std::size_t> listEnds;
    // Runs on the reporting thread at each list end, under the lock (set
    // before playback; it must not take the lock itself).
    std::function<void()> onListEnded;
};

}  // namespace velmar::test
