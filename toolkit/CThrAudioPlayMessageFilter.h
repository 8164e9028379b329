#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "core/PlayerCommand.h"
#include "platform/CCommandQueue.h"
#include "platform/CCriticalSection.h"

namespace velmar {

// The player thread's pump: it drains the player's command queue into a queue
// of its own, marks requests that a newer request makes pointless, drops them
// and dispatches the rest in order, one per pump step. A burst of button
// presses thus costs one restart of playback, not many. Player thread only.
class CThrAudioPlayMessageFilter {
public:
    using Dispatch = std::function<void(const PlayerCommand&)>;

    // How long to wait after a command that woke the thread, so that the rest
    // of a burst arrives before anything is dispatched; a quit ends the wait.
    static constexpr std::uint32_t kBurstPauseMs = 250;

    explicit CThrAudioPlayMessageFilter(std::uint32_t burstPauseMs = kBurstPauseMs)
        : burstPauseMs_(burstPauseMs)
    {
    }

    // One pump step; false when the loop must end (cmd::Quit: the queue is
    // closed and nothing held is dispatched any more).
    bool PumpMessage(CCommandQueue<PlayerCommand>& commands, const Dispatch& dispatch);
    // Whether the filter still holds entries (the loop counts them as pending).
    bool HasPending();

    static constexpr bool IsCollapsible(const PlayerCommand& command);
    // A previous or next that the player or a reader made itself to skip a
    // track: one that arrives behind a stop is dropped, not the stop.
    static constexpr bool IsInternalSkip(const PlayerCommand& command);
    static constexpr bool Supersedes(const PlayerCommand& newer, const PlayerCommand& older);

private:
    struct Entry {
        PlayerCommand command;
        bool superseded = false;
    };

    void Collapse();

    CCriticalSection lock_;
    std::deque<Entry> queue_;
    const std::uint32_t burstPauseMs_;
};

// The collapsible set and the table of which newer request supersedes which older one.
constexpr bool CThrAudioPlayMessageFilter::IsCollapsible(const PlayerCommand& command)
{
    return IsCommand<cmd::Quit, cmd::PlayTrack, cmd::Seek, cmd::Stop, cmd::Previous, cmd::Next>(
        command);
}

constexpr bool CThrAudioPlayMessageFilter::IsInternalSkip(const PlayerCommand& command)
{
    if (const auto* previous = std::get_if<cmd::Previous>(&command))
        return !previous->user;
    if (const auto* next = std::get_if<cmd::Next>(&command))
        return !next->user;
    return false;
}

constexpr bool CThrAudioPlayMessageFilter::Supersedes(const PlayerCommand& newer,
                                                      const PlayerCommand& older)
{
    if (IsCommand<cmd::Quit, cmd::Stop>(newer))
        return true;
    if (IsCommand<cmd::PlayTrack>(newer))
        return IsCommand<cmd::PlayTrack, cmd::Stop>(older);
    if (IsCommand<cmd::Seek>(newer))
        return IsCommand<cmd::Seek>(older);
    if (IsCommand<cmd::Previous, cmd::Next>(newer))
        return IsCommand<cmd::PlayTrack, cmd::Seek, cmd::Stop, cmd::Pause>(older);
    return false;
}

static_assert(!CThrAudioPlayMessageFilter::Supersedes(cmd::Next{}, cmd::Next{}),
              "each press of next moves one track");
static_assert(!CThrAudioPlayMessageFilter::Supersedes(cmd::Seek{}, cmd::PlayTrack{}));

}  // namespace velmar
