#pragma once

#include <memory>

#include "core/PlayerCommand.h"
#include "platform/CWorkerThread.h"

namespace velmar {

// The player thread as the toolkit drives it: a worker thread that takes typed
// commands from its own queue instead of thread messages. The base loop takes
// one command per pump step and hands it to OnCommand; cmd::Quit ends the
// loop and closes the queue, so later posts are refused.
class CPlayerThread : public CWorkerThread {
public:
    CPlayerThread() : commands_(std::make_shared<PlayerCommandQueue>()) {}

    // Any thread. False once the thread has taken its quit.
    bool Post(PlayerCommand command) { return commands_->Post(std::move(command)); }
    // For the helpers that post to the player (readers, renderer); they may outlive it.
    const std::shared_ptr<PlayerCommandQueue>& Commands() const { return commands_; }

protected:
    // Player thread: one command that is not cmd::Quit.
    virtual void OnCommand(const PlayerCommand&) {}

    bool PumpMessage() override;
    bool HasPendingMessage() override { return !commands_->Empty(); }

private:
    std::shared_ptr<PlayerCommandQueue> commands_;
};

}  // namespace velmar
