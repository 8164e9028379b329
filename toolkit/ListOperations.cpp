#include "toolkit/ListOperations.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "core/AppErrorManager.h"
#include "core/EngineStrings.h"
#include "core/ErrorTexts.h"
#include "output/AsioDevice.h"
#include "output/CAsioDeviceHolder.h"
#include "output/CAsioOutputDevice.h"
#include "output/CDevNameInfo.h"
#include "platform/CdromTransport.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "sources/CMusicDataCDDA.h"
#include "sources/CPluginCtrl.h"
#include "sources/MusicDataFactory.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/FileDialogs.h"
#include "toolkit/NaturalCompare.h"
#include "toolkit/PlaylistFile.h"
#include "toolkit/PlaylistRows.h"
#include "toolkit/RowRuns.h"

namespace velmar {
namespace {

constexpr std::uint32_t kOpenFlags = kDlgHideReadOnly | kDlgNoChangeDir | kDlgAllowMultiSelect |
                                     kDlgPathMustExist | kDlgFileMustExist;
constexpr std::uint32_t kLoadFlags =
    kDlgHideReadOnly | kDlgNoChangeDir | kDlgPathMustExist | kDlgFileMustExist;
constexpr std::uint32_t kSaveFlags =
    kDlgOverwritePrompt | kDlgHideReadOnly | kDlgNoChangeDir | kDlgNoTestFileCreate;
constexpr char16_t kPlaylistFilter[] = u"playlist|*.ppl|";

ITkFileDialogs* g_dialogs = nullptr;
ITkPlaylistFileSetting* g_fileSetting = nullptr;
CdTransportFactory g_cdTransport;

void Post(PlayerCommand command)
{
    TkPostToPlayer(std::move(command));
}

CPlaylistCtrlImpl& Tracks()
{
    return Toolkit().playlist->Impl();
}

void Changed(std::int32_t kind)
{
    if (Toolkit().callback != nullptr)
        Toolkit().callback->OnPlaylistChanged(kind);
}

std::int32_t CdChangeKind()
{
    const CToolkitState& tk = Toolkit();
    if (tk.cdMode == tk.cdModeBefore)
        return 0;
    return tk.cdMode ? 1 : 2;
}

// Reorder and drop go back on for a list of files.
void StartFreshList()
{
    CToolkitState& tk = Toolkit();
    tk.cdModeBefore = tk.cdMode.load();
    tk.cdMode = false;
    if (tk.markedIndex == -1)
        tk.playlistView->SetReorderEnabled(true);
    tk.playlistView->SetDropEnabled(true);
}

void SetRowTexts(IListControl& list, std::int32_t row, const TrackInfo& track)
{
    list.SetItemText(row, 1, RowArtistText(track));
    list.SetItemText(row, 2, RowTitleText(track));
    list.SetItemText(row, 3, DurationText(track.length));
}

// One run of rows for the tracks; answers where the run went.
std::int32_t InsertRows(std::int32_t at, const std::vector<TrackInfo>& tracks)
{
    IListControl& list = *Toolkit().listWindow;
    const std::int32_t first =
        list.InsertItems(at, static_cast<std::int32_t>(tracks.size()), kImageNone);
    for (std::size_t i = 0; i < tracks.size(); ++i)
        SetRowTexts(list, first + static_cast<std::int32_t>(i), tracks[i]);
    return first;
}

// The rows deleted in one call, a run at a time from the back.
void DeleteRows(std::span<const std::int32_t> ascending)
{
    if (!ascending.empty())
        Toolkit().listWindow->DeleteItems(RowRunsOf(ascending));
}

void EmptyList()
{
    Toolkit().listWindow->DeleteAllItems();
    Tracks().Clear();
}

std::u16string OpenFilter()
{
    const FilterType builtIn[] = {
        {std::u16string(EngineString(kStrWaveFile)), u"wav"},
        {std::u16string(EngineString(kStrMp3File)), u"mp3"},
        {std::u16string(EngineString(kStrCueSheet)), u"cue"},
    };
    return Toolkit().plugins->OpenFileFilter(EngineString(kStrAllMusicFiles), builtIn);
}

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

bool IsPlaylistPath(const std::u16string& path)
{
    return EqualsNoCase(PathExtension(path), u"ppl");
}

bool IsFolder(const std::u16string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(Utf16ToUtf8(path), ec);
}

void ReportCantOpen(const std::u16string& path)
{
    AppErrorManager().ReportError(ErrorText(SourceResult::CannotOpen, path));
}

// A playlist's entries whose files are gone or damaged, one message each.
void ReportMissing(const std::vector<MissingPlaylistEntry>& missing)
{
    for (const MissingPlaylistEntry& entry : missing) {
        const SourceResult code =
            entry.code == SourceResult::BadArgument || entry.code == SourceResult::WrongState
                ? SourceResult::CannotOpen
                : entry.code;
        AppErrorManager().ReportError(ErrorText(code, entry.path));
    }
}

std::vector<TrackInfo> AllTracks()
{
    std::vector<TrackInfo> tracks;
    const std::int32_t n = Tracks().GetCount();
    tracks.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        Tracks().GetTrack(i, tracks[static_cast<std::size_t>(i)]);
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

void TkSetCdTransportFactory(CdTransportFactory factory)
{
    g_cdTransport = std::move(factory);
}

std::int32_t ListInsertTracks(std::vector<TrackInfo> tracks, std::int32_t at)
{
    if (tracks.empty())
        return 0;
    const auto count = static_cast<std::int32_t>(tracks.size());
    const std::int32_t first = InsertRows(at, tracks);
    Tracks().InsertMany(std::move(tracks), first);
    Tracks().SetModified(true);
    return count;
}

std::int32_t ListReadFile(const std::u16string& path, std::vector<TrackInfo>* tracks)
{
    if (IsFolder(path)) {
        ReportCantOpen(path);
        return 0;
    }
    std::unique_ptr<CMusicData> source = CreateSourceForFile(path, Toolkit().plugins);
    if (!source)
        return 0;
    OpenParams params;
    params.path = path;
    const SourceResult opened = source->Open(params);
    if (opened != SourceResult::Ok) {
        // A cue sheet's failure names its audio file.
        const std::u16string failed = source->FailedPath();
        if (opened != SourceResult::BadArgument && opened != SourceResult::WrongState)
            AppErrorManager().ReportError(ErrorText(opened, failed.empty() ? path : failed));
        return 0;
    }
    std::int32_t count = 0;
    if (source->GetTrackCount(&count) != SourceResult::Ok)
        return 0;
    const std::u16string fileName(PathFileName(path));
    std::int32_t added = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        TrackInfo info;
        if (source->GetTrackInfo(i, &info) != SourceResult::Ok)
            continue;
        TrackInfo track = std::move(info);
        if (track.path.empty())
            track.path = path;
        if (track.fileName.empty())
            track.fileName = fileName;
        track.unplayable = 0;
        tracks->push_back(std::move(track));
        ++added;
    }
    return added;
}

std::int32_t ListAddFile(const std::u16string& path, std::int32_t at)
{
    std::vector<TrackInfo> tracks;
    ListReadFile(path, &tracks);
    return ListInsertTracks(std::move(tracks), at < 0 ? 0 : at);
}

std::int32_t ListAddFileList(std::vector<std::u16string> paths, std::int32_t at)
{
    CToolkitState& tk = Toolkit();
    if (at < 0)
        at = Tracks().GetCount();
    std::stable_sort(paths.begin(), paths.end(), NaturalLess);
    // Every file's tracks in sorted order, then one insertion: the same list
    // as adding them file by file at at + added, with one play-order rebuild.
    std::vector<TrackInfo> tracks;
    for (const std::u16string& path : paths) {
        if (!IsPlaylistPath(path)) {
            StartFreshList();
            ListReadFile(path, &tracks);
            continue;
        }
        std::vector<TrackInfo> records;
        std::vector<MissingPlaylistEntry> missing;
        if (IsFolder(path) || !ReadPlaylistFile(path, tk.plugins, &records, &missing)) {
            ReportCantOpen(path);
            continue;
        }
        ReportMissing(missing);
        tracks.insert(tracks.end(), std::make_move_iterator(records.begin()),
                      std::make_move_iterator(records.end()));
    }
    const std::int32_t added = ListInsertTracks(std::move(tracks), at);
    Changed(0);
    Post(cmd::ListChanged{});
    Changed(CdChangeKind());
    Post(cmd::RefreshTime{});
    if (tk.markedIndex != -1)
        tk.markedIndex = Tracks().GetCurrentIndex();
    return added;
}

std::int32_t ListRemoveSelected(bool fromKey)
{
    CToolkitState& tk = Toolkit();
    IListControl& list = *tk.listWindow;
    std::vector<std::int32_t> selected;
    for (std::int32_t row = list.GetNextSelected(-1); row >= 0; row = list.GetNextSelected(row))
        selected.push_back(row);
    // GetNextSelected walks forward; make sure of it all the same.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    bool playingRemoved = false;
    bool nextAffected = false;
    if (!selected.empty()) {
        const std::int32_t marked = tk.markedIndex;
        // The prepared next track: with shuffle off the row after the marked
        // one; with shuffle on the next place of the order before it is rebuilt.
        if (Tracks().GetShuffle())
            nextAffected = Tracks().GetNextIndex() == marked + 1;
        else
            nextAffected = std::binary_search(selected.begin(), selected.end(), marked + 1);
        DeleteRows(selected);
        const bool removedCurrent = Tracks().RemoveMany(selected);
        Tracks().SetModified(true);
        playingRemoved = removedCurrent && tk.markedIndex != -1;
    }
    list.RedrawAll();
    if (playingRemoved) {
        Post(cmd::Stop{cmd::StopBy::User});
        if (!fromKey)
            tk.playState = 0;
    } else {
        if (nextAffected)
            Post(cmd::ListChanged{});
        Changed(CdChangeKind());
        Post(cmd::RefreshTime{});
    }
    if (tk.cdMode && list.GetItemCount() == 0) {
        tk.cdMode = false;
        if (tk.markedIndex == -1)
            tk.playlistView->SetReorderEnabled(true);
        tk.playlistView->SetDropEnabled(true);
        tk.playState = 0;
    }
    Changed(0);
    if (!fromKey || tk.markedIndex != -1)
        tk.markedIndex = Tracks().GetCurrentIndex();
    return kTkOk;
}

void ListMoveSelected(std::int32_t target)
{
    CToolkitState& tk = Toolkit();
    IListControl& list = *tk.listWindow;
    struct SavedRow {
        std::int32_t image;
        std::u16string texts[3];
        bool marked;
    };
    const std::int32_t mark = list.GetSelectionMark();
    std::vector<SavedRow> rows;
    std::vector<std::int32_t> indices;
    for (std::int32_t row = list.GetNextSelected(-1); row >= 0; row = list.GetNextSelected(row)) {
        SavedRow saved{list.GetItemImage(row), {}, row == mark};
        for (int c = 0; c < 3; ++c)
            saved.texts[c] = list.GetItemText(row, c + 1);
        rows.push_back(std::move(saved));
        indices.push_back(row);
    }
    if (indices.empty())
        return;
    target = std::clamp(target, 0, list.GetItemCount());
    Tracks().Move(indices.data(), indices.size(), target);
    Tracks().SetModified(true);

    // The block goes in at the target first, then the selected rows go in
    // one removal (those after the target counted past the block): the same
    // rows as removing and inserting in turns, with one pass over the rows.
    const auto k = static_cast<std::int32_t>(rows.size());
    const std::int32_t first = list.InsertItems(target, k, kImageNone);
    for (std::int32_t i = 0; i < k; ++i) {
        SavedRow& saved = rows[static_cast<std::size_t>(i)];
        if (saved.image != kImageNone)
            list.SetItemImage(first + i, saved.image);
        for (int c = 0; c < 3; ++c)
            list.SetItemText(first + i, c + 1, std::move(saved.texts[c]));
        list.SetItemSelected(first + i, true);
    }
    std::int32_t before = 0;
    for (std::int32_t& row : indices) {
        if (row >= target)
            row += k;
        else
            ++before;
    }
    DeleteRows(indices);
    // The block now starts where the rows before the target have moved it.
    for (std::int32_t i = 0; i < k; ++i) {
        if (rows[static_cast<std::size_t>(i)].marked)
            list.SetSelectionMark(first - before + i, true);
    }
    tk.markedIndex = Tracks().GetCurrentIndex();
    Post(cmd::ListChanged{});
    Changed(CdChangeKind());
    Post(cmd::RefreshTime{});
    Changed(0);
}

std::int32_t TkOpenFiles()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    std::vector<std::u16string> paths;
    if (!AskOpenMany(kStrOpenTitle, &paths))
        return kTkOk;
    StartFreshList();
    EmptyList();
    std::vector<TrackInfo> tracks;
    for (const std::u16string& path : paths)
        ListReadFile(path, &tracks);
    ListInsertTracks(std::move(tracks), Tracks().GetCount());
    Post(cmd::Stop{cmd::StopBy::User});
    Changed(2);
    return kTkOk;
}

std::int32_t TkAddFiles()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    if (Toolkit().cdMode)
        return kTkNotPossible;
    std::vector<std::u16string> paths;
    if (!AskOpenMany(kStrAddFilesTitle, &paths))
        return kTkOk;
    std::vector<TrackInfo> tracks;
    for (const std::u16string& path : paths)
        ListReadFile(path, &tracks);
    ListInsertTracks(std::move(tracks), Tracks().GetCount());
    Post(cmd::ListChanged{});
    Changed(CdChangeKind());
    Post(cmd::RefreshTime{});
    Changed(0);
    return kTkOk;
}

std::int32_t TkRemoveFiles()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    return ListRemoveSelected(false);
}

std::int32_t TkPlaylistKeyDown()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    return ListRemoveSelected(true);
}

std::int32_t TkMoveSelectedTo(std::int32_t target)
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    ListMoveSelected(target);
    return kTkOk;
}

std::int32_t TkNewPlaylist()
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    EmptyList();
    StartFreshList();
    if (g_fileSetting != nullptr)
        g_fileSetting->SetPlaylistFile({});
    Post(cmd::Stop{cmd::StopBy::User});
    tk.playState = 0;
    Changed(2);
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
    request.filter = kPlaylistFilter;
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
    if (IsFolder(path) || !ReadPlaylistFile(path, tk.plugins, &records, &missing)) {
        ReportCantOpen(path);
        return kTkOk;
    }
    ReportMissing(missing);
    EmptyList();
    StartFreshList();
    InsertRows(0, records);
    for (const TrackInfo& record : records)
        Tracks().Append(record);
    Tracks().SetShuffle(Tracks().GetShuffle(), -1);
    Tracks().SetModified(false);
    if (g_fileSetting != nullptr)
        g_fileSetting->SetPlaylistFile(path);
    Post(cmd::Stop{cmd::StopBy::User});
    Changed(2);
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
    request.filter = kPlaylistFilter;
    request.title = std::u16string(EngineString(kStrSavePlaylistTitle));
    request.defaultExtension = u"ppl";
    request.flags = kSaveFlags;
    request.parent = tk.viewWindow;
    if (g_fileSetting != nullptr)
        request.initialName = g_fileSetting->GetPlaylistFile();
    std::u16string path;
    if (!g_dialogs->SaveOne(request, &path))
        return kTkNotPossible;
    if (!WritePlaylistFile(path, AllTracks())) {
        // The old file is untouched and the list stays modified, so nothing is lost.
        AppErrorManager().ReportError(FormatText(EngineString(kStrCantSavePlaylist), {path}));
        return kTkNotPossible;
    }
    Tracks().SetModified(false);
    if (g_fileSetting != nullptr)
        g_fileSetting->SetPlaylistFile(path);
    return kTkOk;
}

std::int32_t TkOpenAudioCD(const std::u16string& drive)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    EmptyList();
    tk.cdModeBefore = tk.cdMode.load();
    tk.cdMode = true;
    if (tk.markedIndex == -1)
        tk.playlistView->SetReorderEnabled(false);
    tk.playlistView->SetDropEnabled(false);
    std::unique_ptr<CMusicDataCDDA> source = g_cdTransport
                                                 ? std::make_unique<CMusicDataCDDA>(g_cdTransport())
                                                 : std::make_unique<CMusicDataCDDA>();
    CMusicDataCDDA& cd = *source;
    OpenParams params;
    params.path = drive;
    cd.Open(params);
    std::int32_t count = 0;
    if (cd.GetTrackCount(&count) != SourceResult::Ok)
        count = 0;
    if (count <= 0) {
        tk.cdMode = false;
        if (tk.markedIndex == -1)
            tk.playlistView->SetReorderEnabled(true);
        tk.playlistView->SetDropEnabled(true);
    }
    std::vector<TrackInfo> tracks;
    for (std::int32_t i = 0; i < count; ++i) {
        TrackInfo track;
        if (cd.GetTrackInfo(i, &track) == SourceResult::Ok)
            tracks.push_back(std::move(track));
    }
    ListInsertTracks(std::move(tracks), Tracks().GetCount());
    Tracks().SetModified(true);
    Post(cmd::Stop{cmd::StopBy::User});
    Changed(1);
    return kTkOk;
}

std::int32_t TkSetupPlaylistView(std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height, const std::int32_t (&columnWidths)[4])
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    IListControl& list = *tk.listWindow;
    list.MoveWindow(x, y, width, height);
    EmptyList();
    list.DeleteAllColumns();
    list.SetFullRowGrid();
    constexpr std::uint32_t kHeaders[] = {kStrColumnPlaying, kStrColumnArtist, kStrColumnTitle,
                                          kStrColumnDuration};
    for (int c = 0; c < 4; ++c)
        list.InsertColumn(c, std::u16string(EngineString(kHeaders[c])), columnWidths[c]);
    tk.playlistView->SetMinColumnWidth(50);
    tk.playlistView->SetReorderEnabled(true);
    tk.playlistView->SetDropEnabled(true);
    list.DeleteAllItems();
    return kTkOk;
}

std::int32_t TkGetTrackProperties(bool selectedOnly, TkTrackProperties* properties)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    if (properties == nullptr)
        return kTkBadArgument;
    if (Tracks().GetCount() == 0)
        return kTkNotPossible;
    std::int32_t index = 0;
    if (selectedOnly) {
        if (tk.listWindow->GetSelectedCount() != 1)
            return kTkNotPossible;
        index = tk.listWindow->GetNextSelected(-1);
    } else {
        index = Tracks().GetCurrentIndex();
    }
    TrackInfo track;
    if (Tracks().GetTrack(index, track) != 0)
        return kTkNotPossible;
    properties->fileName = track.fileName;
    properties->title = track.title;
    properties->artist = track.artist;
    properties->typeName = track.typeName;
    properties->sampleRate = track.format.nSamplesPerSec;
    properties->bitsPerSample = track.format.wBitsPerSample;
    properties->seconds = TrackSeconds(track.length);
    return kTkOk;
}

std::int32_t TkDropFiles(const std::vector<std::u16string>& paths)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    IListControl& list = *tk.listWindow;
    std::int32_t point[2] = {0, 0};
    tk.playlistView->GetDropPoint(point);
    std::int32_t top = 0;
    std::int32_t height = 0;
    const std::int32_t row = list.HitTest({point[0], point[1]}, &top, &height);
    std::int32_t at = 0;
    if (row < 0)
        at = list.GetItemCount();
    else if (row < list.GetTopIndex())
        at = list.GetTopIndex();
    else
        at = point[1] >= top + height / 2 ? row + 1 : row;
    ListAddFileList(paths, at);
    return kTkOk;
}

std::int32_t TkAddFileList(const std::vector<std::u16string>& paths, std::int32_t* added)
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    const std::int32_t n = ListAddFileList(paths, -1);
    if (added != nullptr)
        *added = n;
    return kTkOk;
}

std::int32_t TkEnumerateDevices(std::unique_ptr<CDevNameInfo>* devices)
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    if (devices == nullptr)
        return kTkBadArgument;
    auto list = std::make_unique<CDevNameInfo>();
    list->Build();
    if (list->GetCount() == 0)
        return kTkDeviceListEmpty;
    *devices = std::move(list);
    return kTkOk;
}

std::int32_t TkEnumeratePlugins(std::unique_ptr<std::vector<PluginEntryInfo>>* plugins)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    if (plugins == nullptr)
        return kTkBadArgument;
    // The folder is read again so the list reflects what is there now.
    tk.plugins->LoadPlugins();
    *plugins = std::make_unique<std::vector<PluginEntryInfo>>(tk.plugins->Entries());
    return kTkOk;
}

std::int32_t TkProbeDevice(const std::u16string& name)
{
    if (!Toolkit().initialised || name.empty())
        return 0;
    return ProbeOutputDevice(name) ? 1 : 0;
}

std::int32_t TkCloseDevice()
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    // While something plays the renderer owns the device; the reopen that
    // follows the settings change restarts it there.
    if (tk.playState == 0)
        ASIOExit();
    return kTkOk;
}

}  // namespace velmar
