#pragma once

#include <cstdint>

namespace velmar {

// Pointer-sized message arguments, as thread messages carry them.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using ThreadId = std::uint32_t;

inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_KICKIDLE = 0x036A;  // the framework's idle kick
inline constexpr std::uint32_t WM_APP = 0x8000;

// One queued thread message; time is the milliseconds clock at posting.
struct Msg {
    std::uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint32_t time = 0;
};

}  // namespace velmar
