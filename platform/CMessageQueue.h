#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/Messages.h"

namespace velmar {

// The message queue of one thread. Posting is safe from any thread; taking
// messages is done by the owning thread. A quit request (PostQuit) is kept
// apart and delivered as WM_QUIT once no posted message matches, as the
// desktop's quit flag is.
class CMessageQueue {
public:
    void Post(const Msg& msg);
    void PostQuit(int exitCode);

    // First message with min <= number <= max (0, 0: any); removed when asked.
    std::optional<Msg> Peek(std::uint32_t min, std::uint32_t max, bool remove);
    // Blocks until a message is there and removes it.
    Msg Get();
    // Waits up to timeoutMs for a message (or the quit request); true when one is there.
    bool WaitFor(std::uint32_t timeoutMs);
    bool Empty();

private:
    std::optional<Msg> TakeLocked(std::uint32_t min, std::uint32_t max, bool remove);

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Msg> messages_;
    bool quitPending_ = false;
    int quitCode_ = 0;
};

}  // namespace velmar
