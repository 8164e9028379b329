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

// Play-track flags.
inline constexpr LPARAM kPlayUserFlag = 1;
inline constexpr LPARAM kPlayForceRestart = 2;

}  // namespace velmar
