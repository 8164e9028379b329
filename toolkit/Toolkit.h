#pragma once

// The toolkit calls: the only way the user interface drives playback. All
// are called on the user-interface thread; each checks the toolkit's state
// and its arguments, then does a short piece of work or posts a thread
// message to the player thread and returns at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineSettings.h"
#include "core/TkCallback.h"
#include "toolkit/ListControl.h"
#include "toolkit/PlaylistViewCtrl.h"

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

// What the track properties dialog shows.
struct TkTrackProperties {
    std::u16string fileName;
    std::u16string title;
    std::u16string artist;
    std::u16string typeName;
    std::uint32_t sampleRate = 0;
    std::uint32_t bitsPerSample = 0;
    double seconds = 0;
};

// List and file operations.
std::int32_t TkOpenFiles();
std::int32_t TkAddFiles();
std::int32_t TkRemoveFiles();
std::int32_t TkNewPlaylist();
std::int32_t TkLoadPlaylist();
std::int32_t TkSavePlaylist();
// drive: the device path of the drive ("/dev/sr0").
std::int32_t TkOpenAudioCD(const std::u16string& drive);
std::int32_t TkSetupPlaylistView(std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height, const std::int32_t (&columnWidths)[4]);
std::int32_t TkGetTrackProperties(bool selectedOnly, TkTrackProperties* properties);
std::int32_t TkPlaylistKeyDown();
// The paths dropped on the list, inserted at the drop point.
std::int32_t TkDropFiles(const std::vector<std::u16string>& paths);
std::int32_t TkMoveSelectedTo(std::int32_t target);
// Paths handed over from outside, added at the end; the number of tracks added
// goes to *added when given.
std::int32_t TkAddFileList(const std::vector<std::u16string>& paths, std::int32_t* added = nullptr);
// Groups of paths (the arguments of a command line: a folder's files, or one
// file) added at the end in the groups' order, each group sorted; one
// selection for cue sheets and their images.
std::int32_t TkAddFileGroups(std::vector<std::vector<std::u16string>> groups,
                             std::int32_t* added = nullptr);

// Devices and plug-ins.
class CDevNameInfo;
struct PluginEntryInfo;
std::int32_t TkEnumerateDevices(std::unique_ptr<CDevNameInfo>* devices);
// The built-in devices that may be named `name`, for finding a device by
// its name: the bridge is not loaded for it, and a family leaves out, unprobed,
// the devices whose names cannot be it (no sound card is walked for a capture
// device's name).
std::int32_t TkEnumerateBuiltInDevicesFor(const std::u16string& name,
                                          std::unique_ptr<CDevNameInfo>* devices);
std::int32_t TkEnumeratePlugins(std::unique_ptr<std::vector<PluginEntryInfo>>* plugins);
std::int32_t TkProbeDevice(const std::u16string& name);
std::int32_t TkCloseDevice();

}  // namespace velmar
