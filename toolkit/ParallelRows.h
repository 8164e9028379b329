#pragma once

#include <cstddef>
#include <functional>

namespace velmar {

// Calls work(i) once for every i in 0 .. count-1, on up to `threads` threads
// (the caller's among them) taking runs of rows in turn; returns when every
// call has returned. Calls for different rows may run at once, so work must
// touch only what belongs to its row. The caller chooses how many threads
// its rows are worth. An exception thrown by work is thrown again here,
// after every thread has stopped.
void ForEachRowInParallel(std::size_t count, unsigned threads,
                          const std::function<void(std::size_t)>& work);

}  // namespace velmar
