#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "core/ToolkitMessages.h"
#include "platform/CCriticalSection.h"
#include "platform/Messages.h"

namespace velmar {

// The player thread's pump: it drains the thread's queue into a queue of its
// own, marks requests that a newer request makes pointless, drops them and
// dispatches the rest in order, one per pump step. A burst of button presses
// thus costs one restart of playback, not many.
class CThrAudioPlayMessageFilter {
public:
    using Dispatch = std::function<void(Msg&)>;

    // How long to wait after a message that woke the thread, so that the rest
    // of a burst arrives before anything is dispatched.
    static constexpr std::uint32_t kBurstPauseMs = 250;

    explicit CThrAudioPlayMessageFilter(std::uint32_t burstPauseMs = kBurstPauseMs)
        : burstPauseMs_(burstPauseMs)
    {
    }

    // One pump step on the calling thread's queue; false when the loop must end (WM_QUIT).
    bool PumpMessage(const Dispatch& dispatch);
    // Whether the filter still holds entries (the loop counts them as pending).
    bool HasPending();

    static constexpr bool IsCollapsible(std::uint32_t message);
    // A previous or next that the player or a reader posted itself (wParam 0)
    // to skip a track: one that arrives behind a stop is dropped, not the stop.
    static constexpr bool IsInternalSkip(const Msg& msg)
    {
        return (msg.message == kMsgPrevious || msg.message == kMsgNext) && msg.wParam == 0;
    }
    static constexpr bool Supersedes(std::uint32_t newer, std::uint32_t older);

private:
    struct Entry {
        Msg msg;
        std::uint32_t superseded = 0;
    };

    void Collapse();

    CCriticalSection lock_;
    std::deque<Entry> queue_;
    const std::uint32_t burstPauseMs_;
};

// The collapsible set and the table of which newer request supersedes which older one.
constexpr bool CThrAudioPlayMessageFilter::IsCollapsible(std::uint32_t message)
{
    return message == WM_QUIT || message == kMsgPlayTrack || message == kMsgSeek ||
           message == kMsgStop || message == kMsgPrevious || message == kMsgNext;
}

constexpr bool CThrAudioPlayMessageFilter::Supersedes(std::uint32_t newer, std::uint32_t older)
{
    switch (newer) {
        case WM_QUIT:
        case kMsgStop:
            return true;
        case kMsgPlayTrack:
            return older == kMsgPlayTrack || older == kMsgStop;
        case kMsgSeek:
            return older == kMsgSeek;
        case kMsgPrevious:
        case kMsgNext:
            return older == kMsgPlayTrack || older == kMsgSeek || older == kMsgStop ||
                   older == kMsgPause;
        default:
            return false;
    }
}

static_assert(!CThrAudioPlayMessageFilter::Supersedes(kMsgNext, kMsgNext),
              "each press of next moves one track");
static_assert(!CThrAudioPlayMessageFilter::Supersedes(kMsgSeek, kMsgPlayTrack));

}  // namespace velmar
