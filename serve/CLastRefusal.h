#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace velmar::serve {

// The last track the player could not play, handed from the player thread
// (the follower's refusal hook) to the network thread, which shows it as the
// status's error until a client clears it. Any thread; one lock.
class CLastRefusal {
public:
    void Set(std::string text)
    {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }
    // The text set since the last Take, once.
    std::optional<std::string> Take()
    {
        std::lock_guard lock(mutex_);
        std::optional<std::string> text = std::move(text_);
        text_.reset();
        return text;
    }

private:
    std::mutex mutex_;
    std::optional<std::string> text_;
};

}  // namespace velmar::serve
