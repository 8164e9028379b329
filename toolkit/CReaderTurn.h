#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/CEvent.h"

namespace velmar {

// One reader reads at a time: the next track is read only after the current
// one is queued completely. A reader waiting for its turn sleeps until the
// turn is free or its stop event is set and Wake is called. Any thread.
class CReaderTurn {
public:
    // False when `stop` was set first; the turn is then not taken.
    bool Acquire(CEvent& stop);
    void Release();
    // After setting a waiting reader's stop event: it looks again.
    void Wake();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool taken_ = false;
};

}  // namespace velmar
