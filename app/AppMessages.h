#pragma once

#include <cstddef>
#include <cstdint>

namespace velmar {

// The application messages between the GUI's objects; the numbers are the
// system's and double as QEvent types (all lie in Qt's user range).
inline constexpr std::uint32_t kAppMsgLoading = 0x8075;
// wParam: the target row of a finished row drag (the view calls TkMoveSelectedTo).
inline constexpr std::uint32_t kAppMsgMoveRows = 0x807B;
inline constexpr std::uint32_t kAppMsgError = 0x807C;
inline constexpr std::uint32_t kAppMsgTotalTime = 0x807D;
inline constexpr std::uint32_t kAppMsgElapsed = 0x807E;
inline constexpr std::uint32_t kAppMsgReserved = 0x807F;
inline constexpr std::uint32_t kAppMsgFileList = 0x8080;

// dwData of the copy-data message that carries file paths; the receiver
// ignores any other value.
inline constexpr std::uint64_t kCopyDataFiles = 0;
// Our own: the paths as a list (joined with NUL, which no path holds).
inline constexpr std::uint64_t kCopyDataFileList = 0x4C495354ull;
// wParam bits of message 0x8080 (our own; the system's message has 0): the
// text is NUL-separated, and the list is what was loaded (not a change).
inline constexpr std::intptr_t kFileListNulSeparated = 1;
inline constexpr std::intptr_t kFileListAsLoaded = 2;
// Our own request of a second start without files: bring the window forward.
inline constexpr std::uint64_t kCopyDataRaise = 0x5241495345ull;

// The view's own messages: a seek the seek bar asked for (seconds), and a
// move of the selected playlist rows (target row).
inline constexpr std::uint32_t kViewMsgSeek = 0x8068;
inline constexpr std::uint32_t kViewMsgMoveSelected = 0x807B;
// Our own: a close the user already confirmed (Exit), so the frame does not ask again.
inline constexpr std::uint32_t kAppMsgConfirmedClose = 0x8010;

}  // namespace velmar
