#pragma once

#include <cstdint>
#include <functional>

#include "core/PlayerCommand.h"
#include "platform/Overloaded.h"
#include "platform/ThreadMessages.h"

namespace velmar::test {

// Tests of the renderer alone wait for its posts with the thread-message
// calls: this link turns each typed post into a message on the given thread,
// in the numbers below (the renderer itself never sees them).
// wParam: who stops (cmd::StopBy), lParam: the generation.
inline constexpr std::uint32_t kMsgStop = WM_APP + 0x6A;
// wParam 1: output stopped, 0: went on into the other slot. lParam: bit 0
// natural, the generation above it.
inline constexpr std::uint32_t kMsgTrackEnded = WM_APP + 0x76;
// Any other kind (the renderer has none): wParam the kind's index.
inline constexpr std::uint32_t kMsgOtherCommand = WM_APP + 0x3FF;

inline std::function<void(const PlayerCommand&)> PostAsThreadMessages(ThreadId thread)
{
    return [thread](const PlayerCommand& command) {
        std::visit(Overloaded{
                       [&](const cmd::Stop& c) {
                           PostThreadMessage(thread, kMsgStop, static_cast<WPARAM>(c.by),
                                             static_cast<LPARAM>(c.generation));
                       },
                       [&](const cmd::TrackEnded& c) {
                           const auto lParam =
                               static_cast<LPARAM>((static_cast<std::uint64_t>(c.generation) << 1) |
                                                   (c.natural ? 1u : 0u));
                           PostThreadMessage(thread, kMsgTrackEnded, c.stopped ? 1 : 0, lParam);
                       },
                       [&](const auto&) {
                           PostThreadMessage(thread, kMsgOtherCommand, command.index(), 0);
                       },
                   },
                   command);
    };
}

}  // namespace velmar::test
