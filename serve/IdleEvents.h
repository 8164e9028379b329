#pragma once

// The subsystems that "idle" waits on, as bits, and which of them a change
// of the play state touches. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {
struct PlayStateSnapshot;
}

namespace velmar::serve {

enum IdleBits : std::uint32_t {
    kIdleDatabase = 1u << 0,
    kIdleUpdate = 1u << 1,
    kIdleStoredPlaylist = 1u << 2,
    kIdlePlaylist = 1u << 3,
    kIdlePlayer = 1u << 4,
    kIdleMixer = 1u << 5,
    kIdleOutput = 1u << 6,
    kIdleOptions = 1u << 7,
    kIdlePartition = 1u << 8,
    kIdleSticker = 1u << 9,
    kIdleSubscription = 1u << 10,
    kIdleMessage = 1u << 11,
    kIdleAll = (1u << 12) - 1,
};

// The bit of a subsystem name ("player"), nothing for an unknown name.
std::optional<std::uint32_t> IdleBit(std::string_view name);

// The names of the set bits, in bit order.
std::vector<std::string_view> IdleNames(std::uint32_t bits);

// What a front end sees of the player between two looks: the follower's
// snapshot and the toolkit's play state (0 stopped, 1 playing, 2 paused).
struct PlayerView {
    std::int32_t index = -1;
    int started = 0;
    int stops = 0;
    int unplayable = 0;
    bool paused = false;
    std::int32_t elapsed = 0;
    std::int32_t playState = 0;
};

PlayerView ViewOf(const PlayStateSnapshot& snapshot, std::int32_t playState);

// kIdlePlayer when a track started, stopped, paused, resumed or was refused
// between the two views, or its time jumped (a seek: back, or ahead by more
// than the time can run between two looks); the time running on is no
// event. 0 otherwise.
std::uint32_t PlayerChanges(const PlayerView& before, const PlayerView& after);

// Seconds the time may run on between two looks without counting as a jump.
inline constexpr std::int32_t kTimeRunsOn = 2;

}  // namespace velmar::serve
