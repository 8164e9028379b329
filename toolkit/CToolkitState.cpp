/*
 * Keeps the single toolkit state and the replaceable maker of the player thread, passes engine
 * settings across threads as whole copies under a lock, and forwards commands to the player.
 */
#include "toolkit/CToolkitState.h"

#include "toolkit/CPlayerThread.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CThrAudioPlay.h"

namespace velmar {

TkEngineSettings CToolkitState::EngineSettings()
{
    std::lock_guard lock(settingsLock_);
    return settings_;
}

void CToolkitState::SetEngineSettings(const TkEngineSettings& settings)
{
    std::lock_guard lock(settingsLock_);
    settings_ = settings;
}

CToolkitState& Toolkit()
{
    // Constructed once, on the first call, even if several threads arrive together.
    static CToolkitState state;
    return state;
}

namespace {

std::shared_ptr<CPlayerThread> MakePlayerThread(std::shared_ptr<CPluginCtrl> plugins,
                                                std::shared_ptr<CPlaylistCtrl> playlist)
{
    return std::make_shared<CThrAudioPlay>(std::move(plugins), std::move(playlist));
}

PlayerThreadFactory& Factory()
{
    static PlayerThreadFactory factory = MakePlayerThread;
    return factory;
}

}  // namespace

void TkSetPlayerThreadFactory(PlayerThreadFactory factory)
{
    // An empty function restores the default maker, so the stored factory can always be called.
    Factory() = factory ? std::move(factory) : PlayerThreadFactory(MakePlayerThread);
}

PlayerThreadFactory TkPlayerThreadFactory()
{
    return Factory();
}

bool TkPostToPlayer(PlayerCommand command)
{
    const std::shared_ptr<CPlayerThread>& thread = Toolkit().playerThread;
    // Without a thread this is false before Post is reached; otherwise Post's own answer decides.
    return thread && thread->Post(std::move(command));
}

}  // namespace velmar
