#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velmar {

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// A manual- or auto-reset event. Wait answers true when the event was set
// (an auto-reset event is then reset again), false on time-out.
class CEvent {
public:
    explicit CEvent(bool manualReset = true, bool initiallySet = false)
        : manualReset_(manualReset), set_(initiallySet)
    {
    }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet();
    bool Wait(std::uint32_t timeoutMs = kInfinite);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool manualReset_;
    bool set_;
};

}  // namespace velmar
