#pragma once

// The toolkit calls: the only way the user interface drives playback. All
// are called on the user-interface thread; each checks the toolkit's state
// and its arguments, then does a short piece of work or posts a thread
// message to the player thread and returns at once.

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/ListControl.h"
#include "toolkit/PlaylistViewCtrl.h"
#include "toolkit/TkCallback.h"

namespace velmar {

class CPlaylistCtrl;

// Toolkit results.
enum TkResult : std::int32_t {
    kTkOk = 0,
    kTkNotInitialised = -1,
    kTkBadArgument = -2,
    kTkNotPossible = -3,
    kTkDeviceListEmpty = -4,
    kTkAlreadyInitialised = -5,
};

// The view window is only handed on (it parents dialogs); the toolkit never looks into it.
using WindowHandle = void*;

struct TkInitParams {
    ITkCallback* callback = nullptr;
    IListControl* listWindow = nullptr;
    IPlaylistViewCtrl* playlistView = nullptr;
    WindowHandle viewWindow = nullptr;
};

// The settings the engine reads, as the configuration holds them.
struct TkEngineSettings {
    std::u16string device;  // output device name; empty blocks playback
    bool mp3Gapless = false;
    std::int32_t thrGapless = -45;  // dB
    std::int32_t decodeMode = 0;    // 0 DSD over PCM, 1 DSD Native
    std::int32_t ramMode = 0;       // 0 Normal, 1 Expand to RAM
};

std::int32_t TkInitialize(const TkInitParams* params);
void TkTerminate();

std::int32_t TkPlay();
std::int32_t TkPlaySelected();
std::int32_t TkStop();
std::int32_t TkPause();
std::int32_t TkNext();
std::int32_t TkPrevious();
std::int32_t TkSetShuffle(bool shuffle);
std::int32_t TkSetRepeatMode(std::uint32_t mode);
std::int32_t TkSeek(std::uint32_t seconds);
std::int32_t TkPlayItem(std::int32_t index);
std::int32_t TkReopenDevice();

std::int32_t TkGetTotalSeconds(std::uint32_t* seconds);
std::int32_t TkApplySettings(const TkEngineSettings& settings, bool restart);
std::int32_t TkGetSelectionForMenu(std::int32_t* count, ListPoint* point);

// Nonzero answers; 0 when not initialised.
std::int32_t TkIsSupportedFile(const std::u16string& path);
std::int32_t TkIsPlaylistFile(const std::u16string& path);
std::int32_t TkHasSelection();

// Empty when not initialised.
std::shared_ptr<CPlaylistCtrl> TkGetPlaylist();

}  // namespace velmar
