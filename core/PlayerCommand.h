#pragma once

#include <cstdint>
#include <variant>

#include "platform/CCommandQueue.h"

namespace velmar {

// What the player thread is asked to do: the toolkit calls' requests, and the
// events its reader threads and the renderer report. A request of the user and
// every stop, play and seek start a new playback generation; an event of the
// player's own helpers carries the generation it belongs to, so one made
// before a newer request cannot start anything after it.
namespace cmd {

struct PlayTrack {
    std::int32_t index = 0;
    bool user = false;          // the user asked: clear the selection
    bool forceRestart = false;  // start afresh even when that track is paused
    bool operator==(const PlayTrack&) const = default;
};

struct Seek {
    std::uint32_t seconds = 0;
    bool operator==(const Seek&) const = default;
};

// The elapsed time is reported again (the list before the track changed).
struct RefreshTime {
    bool operator==(const RefreshTime&) const = default;
};

enum class StopBy : std::uint8_t {
    User,      // a toolkit call, or a list edit that removed the playing track
    Shutdown,  // the toolkit ends
    Reader,    // a reader ran out of memory
    Renderer,  // the device failed or stopped responding
    Player,    // the player itself (no device for Expand to RAM)
};

struct Stop {
    StopBy by = StopBy::User;
    // The reader's, the renderer's and the player's own stop ends only the
    // playback it was made in; the user's and the shutdown's end any.
    std::uint32_t generation = 0;
    bool operator==(const Stop&) const = default;
};

struct Pause {
    bool operator==(const Pause&) const = default;
};

// A previous or next: the user's, or one the player or a reader makes itself
// to skip a track it cannot play (then the generation decides).
struct Previous {
    bool user = true;
    std::uint32_t generation = 0;  // for the player's own only
    bool operator==(const Previous&) const = default;
};

struct Next {
    bool user = true;
    std::uint32_t generation = 0;  // for the player's own only
    bool operator==(const Next&) const = default;
};

// The renderer finished a slot: it went on into the other slot (stopped
// false) or stopped output (true); natural when the track played to its end.
struct TrackEnded {
    bool stopped = false;
    bool natural = false;
    std::uint32_t generation = 0;
    bool operator==(const TrackEnded&) const = default;
};

struct OutputSettingsChanged {
    bool operator==(const OutputSettingsChanged&) const = default;
};

struct SetShuffle {
    bool on = false;
    bool operator==(const SetShuffle&) const = default;
};

struct SetRepeatMode {
    std::uint32_t mode = 0;  // 0 off, 1 the title, 2 the list
    bool operator==(const SetRepeatMode&) const = default;
};

// The rows after the playing one changed: what was read ahead is void.
struct ListChanged {
    bool operator==(const ListChanged&) const = default;
};

// Ends the player's loop; whatever is still queued is dropped.
struct Quit {
    bool operator==(const Quit&) const = default;
};

}  // namespace cmd

using PlayerCommand =
    std::variant<cmd::PlayTrack, cmd::Seek, cmd::RefreshTime, cmd::Stop, cmd::Pause, cmd::Previous,
                 cmd::Next, cmd::TrackEnded, cmd::OutputSettingsChanged, cmd::SetShuffle,
                 cmd::SetRepeatMode, cmd::ListChanged, cmd::Quit>;

// The player's queue; its helpers hold it, so a post after the player has
// gone is refused, not lost in a dangling pointer.
using PlayerCommandQueue = CCommandQueue<PlayerCommand>;

// Whether the command is one of the listed kinds.
template <class... Kinds>
constexpr bool IsCommand(const PlayerCommand& command)
{
    return (std::holds_alternative<Kinds>(command) || ...);
}

}  // namespace velmar
