#pragma once

// Texts of the status line. Pure: no threads, no terminal calls.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmar::cli {

// Control characters (C0, DEL, C1) shown as escapes (\n, \t, \x1b, \u0085),
// so a name can neither break the line nor drive the terminal. Bytes that
// are not UTF-8 show as \xNN.
std::string EscapeControls(std::string_view utf8);

// The text cut to at most `columns` terminal cells (wide East Asian
// characters take two, combining marks none), never inside a character.
std::string FitToColumns(std::string_view utf8, int columns);

// "m:ss" or "h:mm:ss".
std::string ClockText(std::int64_t seconds);

}  // namespace velmar::cli
