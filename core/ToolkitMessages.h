#pragma once

#include <cstdint>

#include "platform/Messages.h"

namespace velmar {

// Window and thread messages inside the user interface. The engine's own
// threads talk through typed commands instead (core/PlayerCommand.h).
inline constexpr std::uint32_t kMsgViewSeek = WM_APP + 0x68;      // view to itself
inline constexpr std::uint32_t kMsgMoveSelected = WM_APP + 0x7B;  // list control to view
inline constexpr std::uint32_t kMsgErrorText = WM_APP + 0x7C;     // error manager to the UI thread
inline constexpr std::uint32_t kMsgLoadProgress = WM_APP + 0x75;
inline constexpr std::uint32_t kMsgPlaylistTime = WM_APP + 0x7D;
inline constexpr std::uint32_t kMsgTrackTime = WM_APP + 0x7E;
inline constexpr std::uint32_t kMsgViewPointer = WM_APP + 0x7F;
inline constexpr std::uint32_t kMsgHandOverPaths = WM_APP + 0x80;

}  // namespace velmar
