#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/PlayerCommand.h"
#include "toolkit/Toolkit.h"

namespace velmar {

class CAsioDeviceHolder;
class CPlaylistCtrl;
class CPluginCtrl;
class CPlayerThread;

// The toolkit's process-wide state. Written on the user-interface thread,
// except the mirrors, which the notification step updates on the player
// thread (hence atomic). The engine settings are read by other threads
// through a copy taken under their lock.
struct CToolkitState {
    bool initialised = false;
    ITkCallback* callback = nullptr;
    IListControl* listWindow = nullptr;
    IPlaylistViewCtrl* playlistView = nullptr;
    WindowHandle viewWindow = nullptr;

    std::shared_ptr<CPlaylistCtrl> playlist;
    std::shared_ptr<CPluginCtrl> plugins;
    std::shared_ptr<CPlayerThread> playerThread;
    std::shared_ptr<CAsioDeviceHolder> deviceHolder;  // the output-driver binding

    std::vector<std::u16string> playableExtensions;  // the built-in types; plug-ins add theirs
    std::vector<std::u16string> playlistExtensions;

    std::atomic<bool> cdMode{false};  // read by the player thread
    bool cdModeBefore = false;
    bool shuffle = false;
    std::uint32_t repeatMode = 0;

    std::atomic<std::int32_t> playState{0};  // 0 stopped, 1 playing, 2 paused
    std::atomic<std::int32_t> markedIndex{-1};
    std::atomic<std::uint32_t> playingSeconds{0};

    TkEngineSettings EngineSettings();
    void SetEngineSettings(const TkEngineSettings& settings);

private:
    std::mutex settingsLock_;
    TkEngineSettings settings_;
};

CToolkitState& Toolkit();

// Makes the player thread at set-up; tests put their own in place.
using PlayerThreadFactory = std::function<std::shared_ptr<CPlayerThread>(
    std::shared_ptr<CPluginCtrl>, std::shared_ptr<CPlaylistCtrl>)>;
void TkSetPlayerThreadFactory(PlayerThreadFactory factory);
PlayerThreadFactory TkPlayerThreadFactory();

// A command to the player thread; false when there is none or it has ended
// (the command then goes nowhere). Any thread.
bool TkPostToPlayer(PlayerCommand command);

// The notification step: updates the mirrors and the list images, then reports.
void TkNotifyPlayState(std::int32_t kind, std::intptr_t data);
void TkNotifyPlayTime(std::int32_t trackSeconds, std::int32_t playlistSeconds);
void TkNotifyBeforePlay();
void TkNotifyTrackTitle(std::u16string* title, bool userFlag);
void TkNotifyListEnded();

}  // namespace velmar
