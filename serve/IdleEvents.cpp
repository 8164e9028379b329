/*
 * Translates between subsystem names and bits, and decides whether two looks at the player differ
 * enough to wake an idle client. The position of a name in one array is its bit number, which both
 * directions of the translation rely on. For the player, ViewOf first reduces a snapshot to the
 * compared fields, and PlayerChanges then compares two such views.
 */
#include "serve/IdleEvents.h"

#include <array>

#include "frontend/CPlayStateFollower.h"

namespace velmar::serve {
namespace {

// The order must match IdleBits in the header: "player" is at position 4 and kIdlePlayer is 1u <<
// 4.
constexpr std::array<std::string_view, 12> kNames = {
    "database", "update",  "stored_playlist", "playlist", "player",       "mixer",
    "output",   "options", "partition",       "sticker",  "subscription", "message",
};

}  // namespace

std::optional<std::uint32_t> IdleBit(std::string_view name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name)
            return 1u << i;
    }
    return std::nullopt;
}

std::vector<std::string_view> IdleNames(std::uint32_t bits)
{
    // Bits beyond the last name are ignored, and 0 gives an empty list.
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if ((bits & (1u << i)) != 0)
            names.push_back(kNames[i]);
    }
    return names;
}

PlayerView ViewOf(const PlayStateSnapshot& snapshot, std::int32_t playState)
{
    PlayerView view;
    view.index = snapshot.index;
    view.started = snapshot.started;
    view.stops = snapshot.stops;
    view.unplayable = snapshot.unplayable;
    view.paused = snapshot.paused;
    view.elapsed = snapshot.elapsed;
    view.playState = playState;
    return view;
}

std::uint32_t PlayerChanges(const PlayerView& before, const PlayerView& after)
{
    // The counters catch a track that started or stopped between two looks even if the index came
    // back the same. With kTimeRunsOn at 2, elapsed going from 10 to 12 is no event, while 10 to
    // 13 or 10 to 9 is.
    const bool changed = before.index != after.index || before.started != after.started ||
                         before.stops != after.stops || before.unplayable != after.unplayable ||
                         before.paused != after.paused || before.playState != after.playState ||
                         after.elapsed < before.elapsed ||
                         after.elapsed > before.elapsed + kTimeRunsOn;
    return changed ? kIdlePlayer : 0u;
}

}  // namespace velmar::serve
