#pragma once

#include <cstdint>

#include "platform/Messages.h"

namespace velmar {

// Thread messages to the player thread.
inline constexpr std::uint32_t kMsgPlayTrack = WM_APP + 0x67;  // index; bit 0 user, bit 1 restart
inline constexpr std::uint32_t kMsgSeek = WM_APP + 0x68;       // seconds
inline constexpr std::uint32_t kMsgRefreshTime = WM_APP + 0x69;
inline constexpr std::uint32_t kMsgStop = WM_APP + 0x6A;
inline constexpr std::uint32_t kMsgPause = WM_APP + 0x6B;
inline constexpr std::uint32_t kMsgPrevious = WM_APP + 0x6C;  // user flag
inline constexpr std::uint32_t kMsgNext = WM_APP + 0x6D;      // user flag
inline constexpr std::uint32_t kMsgTrackEnded =
    WM_APP + 0x76;  // 0 continued / 1 stopped; natural end
inline constexpr std::uint32_t kMsgOutputSettingsChanged = WM_APP + 0x77;
inline constexpr std::uint32_t kMsgShuffle = WM_APP + 0x78;
inline constexpr std::uint32_t kMsgRepeatMode = WM_APP + 0x79;
inline constexpr std::uint32_t kMsgListChanged = WM_APP + 0x7A;

// Window and thread messages inside the user interface.
inline constexpr std::uint32_t kMsgViewSeek = WM_APP + 0x68;      // view to itself
inline constexpr std::uint32_t kMsgMoveSelected = WM_APP + 0x7B;  // list control to view
inline constexpr std::uint32_t kMsgErrorText = WM_APP + 0x7C;     // error manager to the UI thread
inline constexpr std::uint32_t kMsgLoadProgress = WM_APP + 0x75;
inline constexpr std::uint32_t kMsgPlaylistTime = WM_APP + 0x7D;
inline constexpr std::uint32_t kMsgTrackTime = WM_APP + 0x7E;
inline constexpr std::uint32_t kMsgViewPointer = WM_APP + 0x7F;
inline constexpr std::uint32_t kMsgHandOverPaths = WM_APP + 0x80;

// Posts that the player, its readers and the renderer make themselves (a
// previous or next with wParam 0, a track end) carry the generation of the
// playback they belong to; every stop, play request and seek starts a new one,
// so a post made before it cannot start anything after it.
constexpr LPARAM InternalSkipParam(std::uint32_t generation)
{
    return static_cast<LPARAM>(generation);
}
constexpr LPARAM TrackEndedParam(bool natural, std::uint32_t generation)
{
    return static_cast<LPARAM>((static_cast<std::uint64_t>(generation) << 1) | (natural ? 1u : 0u));
}
constexpr bool TrackEndedNatural(LPARAM lParam)
{
    return (static_cast<std::uint64_t>(lParam) & 1u) != 0;
}
constexpr std::uint32_t TrackEndedGeneration(LPARAM lParam)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(lParam) >> 1);
}
static_assert(TrackEndedGeneration(TrackEndedParam(true, 0xFFFFFFFFu)) == 0xFFFFFFFFu);
static_assert(TrackEndedNatural(TrackEndedParam(true, 7)) &&
              !TrackEndedNatural(TrackEndedParam(false, 7)));

// Play-track flags.
inline constexpr LPARAM kPlayUserFlag = 1;
inline constexpr LPARAM kPlayForceRestart = 2;

}  // namespace velmar
