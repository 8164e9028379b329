#pragma once

namespace velmar {

// Raises the calling thread above normal priority: a real-time class when the
// system allows it, otherwise the lowest nice value the process may take.
// Never fails; answers whether anything was raised.
bool RaiseCurrentThreadPriority();

}  // namespace velmar
