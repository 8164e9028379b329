#pragma once

// The argument forms of the commands: integers, "START:END" ranges, seconds
// and 0/1 switches. Each refuses anything else, signs and blanks included
// where the form has none. Pure.

#include <cstdint>
#include <string_view>

namespace velmar::serve {

bool ParseInteger(std::string_view text, std::int64_t* value);
// "1" or "0".
bool ParseSwitch(std::string_view text, bool* value);
// "N" (one place), "A:B" (B excluded) or "A:" (to the end), inside 0 .. count.
bool ParseRange(std::string_view text, std::int64_t count, std::int64_t* first, std::int64_t* end);
// Seconds as a decimal number, "12" or "12.5"; a sign only when signed is set.
bool ParseSeconds(std::string_view text, bool allowSign, double* seconds);

}  // namespace velmar::serve
