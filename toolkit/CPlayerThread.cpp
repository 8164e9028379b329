/*
 * Takes one queued command per loop step and either dispatches it or ends the loop.
 */
#include "toolkit/CPlayerThread.h"

namespace velmar {

bool CPlayerThread::PumpMessage()
{
    PlayerCommand command = commands_->Take();
    if (std::holds_alternative<cmd::Quit>(command)) {
        commands_->Close();
        return false;
    }
    OnCommand(command);
    return true;
}

}  // namespace velmar
