#pragma once

#include <cstdint>

namespace velmar {

// The player's state as the last report left it: 0 stopped (also before
// TkInitialize), 1 playing, 2 paused. Any thread; the answer may be
// overtaken by a report on its way.
std::int32_t TkGetPlayState();

}  // namespace velmar
