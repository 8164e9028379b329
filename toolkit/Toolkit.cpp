/*
 * The calls through which the program drives the player. TkInitialize fills the shared
 * CToolkitState and starts the player thread, and TkTerminate takes both down again. In between,
 * playback calls check the state and post a command to the player thread, so kTkOk means that the
 * request was accepted, not that it has been carried out. Queries read the shared state directly.
 */
#include "toolkit/Toolkit.h"

#include "output/CAsioDeviceHolder.h"
#include "platform/PathParts.h"
#include "sources/CPluginCtrl.h"
#include "toolkit/CPlayerThread.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"

namespace velmar {
namespace {

// Entries carry no dot and are compared whole, ignoring case: "WAV" matches "wav", while "m3u8"
// does not match "m3u".
bool HasExtension(const std::vector<std::u16string>& list, const std::u16string& path)
{
    const std::u16string_view ext = PathExtension(path);
    for (const std::u16string& entry : list) {
        if (EqualsNoCase(ext, entry))
            return true;
    }
    return false;
}

}  // namespace

std::int32_t TkInitialize(const TkInitParams* params)
{
    // All five pointers are required up front, since later calls use listWindow and others without
    // asking again.
    if (params == nullptr || params->callback == nullptr || params->listWindow == nullptr ||
        params->playlistView == nullptr || params->viewWindow == nullptr)
        return kTkBadArgument;
    CToolkitState& tk = Toolkit();
    if (tk.initialised)
        return kTkAlreadyInitialised;
    tk.callback = params->callback;
    tk.listWindow = params->listWindow;
    tk.playlistView = params->playlistView;
    tk.viewWindow = params->viewWindow;

    tk.plugins = std::make_shared<CPluginCtrl>();
    // The plug-ins are loaded when a file or a list first needs them.
    tk.plugins->LoadPluginsOnFirstUse();
    tk.playableExtensions = {u"wav", u"mp3", u"cue"};
    tk.playlistExtensions = {u"ppl", u"m3u", u"m3u8", u"pls"};
    tk.playlist = std::make_shared<CPlaylistCtrl>();

    std::int32_t result = kTkOk;
    tk.playerThread = TkPlayerThreadFactory()(tk.plugins, tk.playlist);
    // A thread that cannot be created or resumed changes only the result. The state still counts
    // as initialised, so TkTerminate has to run before another attempt.
    if (!tk.playerThread || !tk.playerThread->CreateThread("player") ||
        !tk.playerThread->ResumeThread())
        result = kTkNotPossible;
    tk.deviceHolder = CAsioDeviceHolder::Create();
    tk.initialised = true;
    return result;
}

void TkTerminate()
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return;
    // The player thread ends before the device holder, window pointers and playlist go, as it was
    // given the playlist and plug-ins to work with. Stop is posted ahead of Quit so that playback
    // ends first.
    if (tk.playerThread) {
        TkPostToPlayer(cmd::Stop{cmd::StopBy::Shutdown});
        TkPostToPlayer(cmd::Quit{});
        tk.playerThread->WaitForEnd(10000);
        tk.playerThread.reset();
    }
    tk.deviceHolder.reset();
    CAsioDeviceHolder::Destroy();
    tk.callback = nullptr;
    tk.listWindow = nullptr;
    tk.playlistView = nullptr;
    tk.viewWindow = nullptr;
    tk.cdMode = false;
    tk.cdModeBefore = false;
    tk.shuffle = false;
    tk.repeatMode = 0;
    tk.playState = 0;
    tk.markedIndex = -1;
    tk.playingSeconds = 0;
    // Callers of TkGetPlaylist may still share the playlist; clearing it empties the list for them
    // too, where a reset alone would only drop this reference.
    if (tk.playlist) {
        (*tk.playlist)->Clear();
        tk.playlist.reset();
    }
    if (tk.plugins) {
        tk.plugins->UnloadAll();
        tk.plugins.reset();
    }
    tk.playableExtensions.clear();
    tk.playlistExtensions.clear();
    tk.initialised = false;
}

std::int32_t TkPlay()
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    // Needs a configured device and at least one track; otherwise nothing is posted.
    if (tk.EngineSettings().device.empty() || (*tk.playlist)->GetCount() == 0)
        return kTkNotPossible;
    TkPostToPlayer(cmd::PlayTrack{(*tk.playlist)->GetCurrentIndex(), true, false});
    return kTkOk;
}

std::int32_t TkPlaySelected()
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    if (tk.EngineSettings().device.empty() || (*tk.playlist)->GetCount() == 0)
        return kTkNotPossible;
    // Starting from -1 finds the first selected row. Without a selection the call succeeds and
    // posts nothing.
    const std::int32_t selected = tk.listWindow->GetNextSelected(-1);
    if (selected < 0)
        return kTkOk;
    TkPostToPlayer(cmd::PlayTrack{selected, true, true});
    return kTkOk;
}

std::int32_t TkStop()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    TkPostToPlayer(cmd::Stop{cmd::StopBy::User});
    return kTkOk;
}

std::int32_t TkPause()
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    // State 0 has nothing to pause.
    if (tk.playState == 0)
        return kTkNotPossible;
    TkPostToPlayer(cmd::Pause{});
    return kTkOk;
}

std::int32_t TkNext()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    TkPostToPlayer(cmd::Next{});
    return kTkOk;
}

std::int32_t TkPrevious()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    TkPostToPlayer(cmd::Previous{});
    return kTkOk;
}

std::int32_t TkSetShuffle(bool shuffle)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    tk.shuffle = shuffle;
    // The order exists before the call returns, so a play request that
    // follows starts at its first place.
    (*tk.playlist)->SetShuffleMode(shuffle);
    TkPostToPlayer(cmd::SetShuffle{shuffle});
    return kTkOk;
}

std::int32_t TkSetRepeatMode(std::uint32_t mode)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    // Modes 0, 1 and 2 pass; 3 or more leaves the stored mode untouched.
    if (mode > 2)
        return kTkBadArgument;
    tk.repeatMode = mode;
    TkPostToPlayer(cmd::SetRepeatMode{mode});
    return kTkOk;
}

std::int32_t TkSeek(std::uint32_t seconds)
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    TkPostToPlayer(cmd::Seek{seconds});
    return kTkOk;
}

std::int32_t TkPlayItem(std::int32_t index)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    IListControl& list = *tk.listWindow;
    const std::int32_t marked = tk.markedIndex;
    // Clears the image from both the marked and the current row, as the two can differ. With row 4
    // marked, row 2 current and index 7, rows 4 and 2 lose theirs, row 7 shows as playing and
    // becomes the marked one. A negative markedIndex means no row is marked.
    if (marked >= 0) {
        list.SetItemImage(marked, kImageNone);
        list.RedrawItem(marked);
    }
    const std::int32_t current = (*tk.playlist)->GetCurrentIndex();
    list.SetItemImage(current, kImageNone);
    list.RedrawItem(current);
    list.SetItemImage(index, kImagePlaying);
    list.RedrawItem(index);
    TkPostToPlayer(cmd::PlayTrack{index, true, true});
    tk.markedIndex = index;
    return kTkOk;
}

std::int32_t TkReopenDevice()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    TkPostToPlayer(cmd::OutputSettingsChanged{});
    return kTkOk;
}

std::int32_t TkGetTotalSeconds(std::uint32_t* seconds)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    if (seconds == nullptr)
        return kTkBadArgument;
    *seconds = (*tk.playlist)->TotalSeconds();
    return kTkOk;
}

std::int32_t TkApplySettings(const TkEngineSettings& settings, bool restart)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    // Stored before the command is posted, so the player finds the new settings when it handles
    // it. Without restart they are only stored.
    tk.SetEngineSettings(settings);
    if (restart)
        TkPostToPlayer(cmd::OutputSettingsChanged{});
    return kTkOk;
}

// point works both ways: it comes in as client coordinates of the list window and goes out as
// screen coordinates.
std::int32_t TkGetSelectionForMenu(std::int32_t* count, ListPoint* point)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    if (tk.listWindow == nullptr)
        return kTkNotPossible;
    if (count == nullptr || point == nullptr)
        return kTkBadArgument;
    *count = tk.listWindow->GetSelectedCount();
    *point = tk.listWindow->ClientToScreen(*point);
    return kTkOk;
}

std::int32_t TkIsSupportedFile(const std::u16string& path)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return 0;
    // Answers 1 or 0 rather than a kTk code. The plug-ins are asked only when the built-in
    // extensions do not match.
    return HasExtension(tk.playableExtensions, path) ||
                   tk.plugins->ClaimsExtension(PathExtension(path))
               ? 1
               : 0;
}

std::int32_t TkIsPlaylistFile(const std::u16string& path)
{
    CToolkitState& tk = Toolkit();
    return tk.initialised && HasExtension(tk.playlistExtensions, path) ? 1 : 0;
}

std::int32_t TkHasSelection()
{
    CToolkitState& tk = Toolkit();
    return tk.initialised && tk.listWindow->GetSelectedCount() > 0 ? 1 : 0;
}

std::shared_ptr<CPlaylistCtrl> TkGetPlaylist()
{
    CToolkitState& tk = Toolkit();
    // Null outside the initialised span. The caller gets a share of its own, which keeps the
    // object alive past TkTerminate, though emptied.
    return tk.initialised ? tk.playlist : nullptr;
}

}  // namespace velmar
