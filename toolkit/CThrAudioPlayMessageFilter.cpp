/*
 * Thins out the player's commands so that a later request replaces those it makes pointless, and
 * hands on at most one per step. Each step drains what is waiting, blocks only when nothing is
 * held, marks entries from newest to oldest, then drops marked ones as they reach the front. A
 * quit overtakes everything held.
 */
#include "toolkit/CThrAudioPlayMessageFilter.h"

#include "platform/CSingleLock.h"

namespace velmar {

bool CThrAudioPlayMessageFilter::HasPending()
{
    CSingleLock guard(lock_);
    return !queue_.empty();
}

void CThrAudioPlayMessageFilter::Collapse()
{
    // The nearest newer collapsible entry that survives; an older entry is compared with this one
    // alone. With PlayTrack, Seek, Next queued in that order, Next marks both others and is
    // dispatched alone.
    Entry* reference = nullptr;
    for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
        if (it->superseded)
            break;
        if (reference != nullptr && IsInternalSkip(reference->command) &&
            std::holds_alternative<cmd::Stop>(it->command)) {
            // A skip that came in behind the user's stop is the one to drop.
            reference->superseded = true;
            reference = &*it;
        } else if (reference != nullptr && Supersedes(reference->command, it->command)) {
            it->superseded = true;
        } else if (IsCollapsible(it->command)) {
            reference = &*it;
        }
    }
}

bool CThrAudioPlayMessageFilter::PumpMessage(CCommandQueue<PlayerCommand>& commands,
                                             const Dispatch& dispatch)
{
    CSingleLock guard(lock_);
    const auto quit = [&] {
        commands.Close();
        queue_.clear();
        return false;
    };
    while (std::optional<PlayerCommand> command = commands.TryTake()) {
        if (std::holds_alternative<cmd::Quit>(*command))
            return quit();
        queue_.push_back(Entry{std::move(*command)});
    }
    bool pauseAfter = false;
    if (queue_.empty()) {
        PlayerCommand command = commands.Take();
        if (std::holds_alternative<cmd::Quit>(command))
            return quit();
        pauseAfter = IsCollapsible(command);
        queue_.push_back(Entry{std::move(command)});
    }
    Collapse();
    while (!queue_.empty() && queue_.front().superseded)
        queue_.pop_front();
    if (!queue_.empty()) {
        const PlayerCommand front = std::move(queue_.front().command);
        queue_.pop_front();
        // The command that woke the thread goes out at once; the pause comes afterwards, letting
        // followers gather for the next step to collapse.
        dispatch(front);
        // A quit does not wait for the rest of a burst: the pause ends with it.
        if (pauseAfter)
            commands.WaitForMatch(IsCommand<cmd::Quit>, burstPauseMs_);
    }
    return true;
}

}  // namespace velmar
