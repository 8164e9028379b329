/*
 * Carries playlist commands from the dialog to the list. Each call checks that the toolkit is
 * initialised, asks through g_dialogs where a file must be named, and changes the list only once
 * it has an answer. Rows in the list window and tracks in ListTracks() change together because
 * they share indices. After a change to the list, the player gets a posted command and the
 * callback a ListChanged kind. New, load and save also keep the file name in g_fileSetting up to
 * date.
 */
#include <vector>

#include "core/AppErrorManager.h"
#include "core/EngineStrings.h"
#include "platform/TextFormat.h"
#include "sources/CPluginCtrl.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/FileDialogs.h"
#include "toolkit/ListOperations.h"
#include "toolkit/PlaylistFile.h"
#include "toolkit/Toolkit.h"

// The calls behind the open, add, new, load and save commands: the file
// dialogs and the playlist file they name.

namespace velmar {
namespace {

constexpr std::uint32_t kOpenFlags = kDlgHideReadOnly | kDlgNoChangeDir | kDlgAllowMultiSelect |
                                     kDlgPathMustExist | kDlgFileMustExist;
// The same as kOpenFlags without multiple selection, because a load replaces the list from a
// single file: 0x180C against 0x1A0C.
constexpr std::uint32_t kLoadFlags =
    kDlgHideReadOnly | kDlgNoChangeDir | kDlgPathMustExist | kDlgFileMustExist;
constexpr std::uint32_t kSaveFlags =
    kDlgOverwritePrompt | kDlgHideReadOnly | kDlgNoChangeDir | kDlgNoTestFileCreate;
constexpr char16_t kLoadFilter[] = u"playlist|*.ppl;*.m3u;*.m3u8;*.pls|";
constexpr char16_t kSaveFilter[] = u"playlist|*.ppl|m3u8 playlist|*.m3u8|";

// Both pointers are borrowed and may be null, so each use tests them first: without dialogs
// nothing can be asked, without the setting the file name is just not remembered.
ITkFileDialogs* g_dialogs = nullptr;
ITkPlaylistFileSetting* g_fileSetting = nullptr;

std::u16string OpenFilter()
{
    const FilterType builtIn[] = {
        {std::u16string(EngineString(kStrWaveFile)), u"wav"},
        {std::u16string(EngineString(kStrMp3File)), u"mp3"},
        {std::u16string(EngineString(kStrCueSheet)), u"cue"},
    };
    return Toolkit().plugins->OpenFileFilter(EngineString(kStrAllMusicFiles), builtIn);
}

// False covers three cases that the callers treat alike: no dialogs set, the user cancelled, or an
// answer without a single path.
bool AskOpenMany(std::uint32_t titleId, std::vector<std::u16string>* paths)
{
    if (g_dialogs == nullptr)
        return false;
    FileDialogRequest request;
    request.filter = OpenFilter();
    request.title = std::u16string(EngineString(titleId));
    request.flags = kOpenFlags;
    request.parent = Toolkit().viewWindow;
    return g_dialogs->OpenMany(request, paths) && !paths->empty();
}

// Position i of the result is track i of the list, so a save writes from the list's own order.
std::vector<TrackInfo> AllTracks()
{
    std::vector<TrackInfo> tracks;
    const std::int32_t n = ListTracks().GetCount();
    tracks.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        ListTracks().GetTrack(i, tracks[static_cast<std::size_t>(i)]);
    return tracks;
}

}  // namespace

void TkSetFileDialogs(ITkFileDialogs* dialogs)
{
    g_dialogs = dialogs;
}

void TkSetPlaylistFileSetting(ITkPlaylistFileSetting* setting)
{
    g_fileSetting = setting;
}

std::int32_t TkOpenFiles()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    std::vector<std::u16string> paths;
    if (!AskOpenMany(kStrOpenTitle, &paths))
        return kTkOk;
    // Nothing has changed up to here, so a cancelled dialog leaves list and playback as they were.
    // The list is emptied before the count is taken, so the new tracks go in at 0.
    ListStartFresh();
    ListEmpty();
    ListInsertTracks(ListReadFiles(paths), ListTracks().GetCount());
    TkPostToPlayer(cmd::Stop{cmd::StopBy::User});
    ListChanged(2);
    return kTkOk;
}

std::int32_t TkAddFiles()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    // Reading plain files runs ListStartFresh, which would switch CD mode off with the CD's tracks
    // still listed.
    if (Toolkit().cdMode)
        return kTkNotPossible;
    std::vector<std::u16string> paths;
    if (!AskOpenMany(kStrAddFilesTitle, &paths))
        return kTkOk;
    // ListReadFiles inserts nothing itself, so the count is the same whichever argument is
    // evaluated first: with 5 tracks listed, the new ones start at 5.
    ListInsertTracks(ListReadFiles(paths), ListTracks().GetCount());
    TkPostToPlayer(cmd::ListChanged{});
    ListChanged(ListCdChangeKind());
    TkPostToPlayer(cmd::RefreshTime{});
    ListChanged(0);
    return kTkOk;
}

std::int32_t TkNewPlaylist()
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    ListEmpty();
    ListStartFresh();
    // Forgets the old name, so the next save dialog does not suggest the previous playlist's file.
    if (g_fileSetting != nullptr)
        g_fileSetting->SetPlaylistFile({});
    TkPostToPlayer(cmd::Stop{cmd::StopBy::User});
    tk.playState = 0;
    ListChanged(2);
    return kTkOk;
}

std::int32_t TkLoadPlaylist()
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    if (g_dialogs == nullptr)
        return kTkOk;
    FileDialogRequest request;
    request.filter = kLoadFilter;
    request.title = std::u16string(EngineString(kStrLoadPlaylistTitle));
    request.defaultExtension = u"ppl";
    request.flags = kLoadFlags;
    request.parent = tk.viewWindow;
    std::u16string path;
    if (!g_dialogs->OpenOne(request, &path))
        return kTkOk;
    // Read first: a playlist that cannot be read leaves the present list alone.
    std::vector<TrackInfo> records;
    std::vector<MissingPlaylistEntry> missing;
    if (!ReadPlaylistFile(path, tk.plugins, &records, &missing)) {
        ReportCantOpen(path);
        return kTkOk;
    }
    ReportMissing(path, missing);
    ListEmpty();
    ListStartFresh();
    // Rows and tracks are filled in the same order to keep their indices equal. ListInsertTracks
    // would do both but also mark the list modified.
    ListInsertRows(0, records);
    for (const TrackInfo& record : records)
        ListTracks().Append(record);
    ListTracks().SetShuffle(ListTracks().GetShuffle(), -1);
    ListTracks().SetModified(false);
    if (g_fileSetting != nullptr)
        g_fileSetting->SetPlaylistFile(path);
    TkPostToPlayer(cmd::Stop{cmd::StopBy::User});
    ListChanged(2);
    return kTkOk;
}

std::int32_t TkSavePlaylist()
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    if (tk.cdMode || g_dialogs == nullptr)
        return kTkNotPossible;
    FileDialogRequest request;
    request.filter = kSaveFilter;
    request.title = std::u16string(EngineString(kStrSavePlaylistTitle));
    request.defaultExtension = u"ppl";
    request.flags = kSaveFlags;
    request.parent = tk.viewWindow;
    if (g_fileSetting != nullptr)
        request.initialName = g_fileSetting->GetPlaylistFile();
    std::u16string path;
    // Cancelling answers kTkNotPossible here, whereas a cancelled open or load answers kTkOk.
    if (!g_dialogs->SaveOne(request, &path))
        return kTkNotPossible;
    std::vector<std::u16string> leftOut;
    if (!WritePlaylistFile(path, AllTracks(), nullptr, &leftOut)) {
        // The old file is untouched and the list stays modified, so nothing is lost.
        AppErrorManager().ReportError(FormatText(EngineString(kStrCantSavePlaylist), {path}));
        return kTkNotPossible;
    }
    // Tracks the writer left out are reported one by one, yet the save counts as done: the
    // modified flag is cleared and the path remembered.
    for (const std::u16string& track : leftOut)
        AppErrorManager().ReportError(FormatText(EngineString(kStrLeftOutOfList), {track}));
    ListTracks().SetModified(false);
    if (g_fileSetting != nullptr)
        g_fileSetting->SetPlaylistFile(path);
    return kTkOk;
}

}  // namespace velmar
