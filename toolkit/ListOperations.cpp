#include "toolkit/ListOperations.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <span>

#include "core/AppErrorManager.h"
#include "core/EngineStrings.h"
#include "core/ErrorTexts.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "sources/MusicDataFactory.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/NaturalCompare.h"
#include "toolkit/PlaylistFile.h"
#include "toolkit/PlaylistRows.h"
#include "toolkit/RowRuns.h"
#include "toolkit/SheetImages.h"
#include "toolkit/TrackReads.h"

namespace velmar {
namespace {

void SetRowTexts(IListControl& list, std::int32_t row, const TrackInfo& track)
{
    // Text starts at column 1. Column 0 is the playing column and gets no text here.
    list.SetItemText(row, 1, RowArtistText(track));
    list.SetItemText(row, 2, RowTitleText(track));
    list.SetItemText(row, 3, DurationText(track.length));
}

// The rows deleted in one call, a run at a time from the back.
void DeleteRows(std::span<const std::int32_t> ascending)
{
    // The rows must be ascending and numbered as before the call. For example, rows 2, 3, 4 and 7
    // need only two removals, one for 2 to 4 and one for 7.
    if (!ascending.empty())
        Toolkit().listWindow->DeleteItems(RowRunsOf(ascending));
}

}  // namespace

CPlaylistCtrlImpl& ListTracks()
{
    return Toolkit().playlist->Impl();
}

void ListChanged(std::int32_t kind)
{
    if (Toolkit().callback != nullptr)
        Toolkit().callback->OnPlaylistChanged(kind);
}

std::int32_t ListCdChangeKind()
{
    const CToolkitState& tk = Toolkit();
    if (tk.cdMode == tk.cdModeBefore)
        return 0;
    return tk.cdMode ? 1 : 2;
}

// Reorder and drop go back on for a list of files.
void ListStartFresh()
{
    CToolkitState& tk = Toolkit();
    tk.cdModeBefore = tk.cdMode.load();
    tk.cdMode = false;
    if (tk.markedIndex == -1)
        tk.playlistView->SetReorderEnabled(true);
    tk.playlistView->SetDropEnabled(true);
}

// One run of rows for the tracks; answers where the run went.
std::int32_t ListInsertRows(std::int32_t at, const std::vector<TrackInfo>& tracks)
{
    IListControl& list = *Toolkit().listWindow;
    const std::int32_t first =
        list.InsertItems(at, static_cast<std::int32_t>(tracks.size()), kImageNone);
    for (std::size_t i = 0; i < tracks.size(); ++i)
        SetRowTexts(list, first + static_cast<std::int32_t>(i), tracks[i]);
    return first;
}

void ListEmpty()
{
    Toolkit().listWindow->DeleteAllItems();
    ListTracks().Clear();
}

bool IsPlaylistPath(const std::u16string& path)
{
    return IsPlaylistFileName(path);
}

void ReportCantOpen(const std::u16string& path)
{
    AppErrorManager().ReportError(ErrorText(SourceResult::CannotOpen, path));
}

void ReportMissing(const std::u16string& playlist, const std::vector<MissingPlaylistEntry>& missing)
{
    // Up to this many files get a message each; more are named in one.
    constexpr std::size_t kNamedMissing = 3;
    std::vector<const MissingPlaylistEntry*> files;
    for (const MissingPlaylistEntry& entry : missing) {
        if (entry.url)
            AppErrorManager().ReportError(FormatText(EngineString(kStrNotAFile), {entry.path}));
        else
            files.push_back(&entry);
    }
    if (files.size() > kNamedMissing) {
        std::u16string names;
        for (std::size_t i = 0; i < kNamedMissing; ++i)
            names += (i == 0 ? u"\"" : u", \"") + files[i]->path + u"\"";
        names += u", ...";
        AppErrorManager().ReportError(
            FormatText(EngineString(kStrManyMissing),
                       {static_cast<std::int32_t>(files.size()), playlist, names}));
        return;
    }
    for (const MissingPlaylistEntry* entry : files) {
        const SourceResult code =
            entry->code == SourceResult::BadArgument || entry->code == SourceResult::WrongState
                ? SourceResult::CannotOpen
                : entry->code;
        AppErrorManager().ReportError(ErrorText(code, entry->path));
    }
}

std::int32_t ListInsertTracks(std::vector<TrackInfo> tracks, std::int32_t at)
{
    if (tracks.empty())
        return 0;
    const auto count = static_cast<std::int32_t>(tracks.size());
    const std::int32_t first = ListInsertRows(at, tracks);
    ListTracks().InsertMany(std::move(tracks), first);
    ListTracks().SetModified(true);
    return count;
}

namespace {

// A file's failure as the list reports it; a reader's own argument and
// state errors are not the user's to see.
void ReportReadFailure(const std::u16string& path, const TrackRead& read)
{
    if (read.result == SourceResult::Ok || read.result == SourceResult::BadArgument ||
        read.result == SourceResult::WrongState)
        return;
    // A cue sheet's failure names its audio file.
    const std::u16string& named = read.failed.empty() ? path : read.failed;
    std::u16string text = ErrorText(read.result, named);
    // A file that is there but may not be read says so; asked only once it
    // did not open.
    if (read.result == SourceResult::CannotOpen &&
        ::access(Utf16ToPath(named).c_str(), R_OK) != 0 && errno == EACCES)
        text += u": " + Utf8ToUtf16(std::strerror(EACCES));
    AppErrorManager().ReportError(text);
}

}  // namespace

std::int32_t ListReadFile(const std::u16string& path, std::vector<TrackInfo>* tracks)
{
    const std::u16string* const one[] = {&path};
    TrackReads read = ReadTracksOfFiles(one, Toolkit().plugins);
    ReportReadFailure(path, read.files.front());
    tracks->insert(tracks->end(), std::make_move_iterator(read.tracks.begin()),
                   std::make_move_iterator(read.tracks.end()));
    return static_cast<std::int32_t>(read.tracks.size());
}

// A negative position means the front here, whereas ListAddFileList takes it as the end.
std::int32_t ListAddFile(const std::u16string& path, std::int32_t at)
{
    std::vector<TrackInfo> tracks;
    ListReadFile(path, &tracks);
    return ListInsertTracks(std::move(tracks), at < 0 ? 0 : at);
}

std::vector<TrackInfo> ListReadFiles(const std::vector<std::u16string>& paths)
{
    CToolkitState& tk = Toolkit();
    std::vector<const std::u16string*> plain;
    plain.reserve(paths.size());
    for (const std::u16string& path : paths) {
        if (!IsPlaylistPath(path))
            plain.push_back(&path);
    }
    if (!plain.empty())
        ListStartFresh();
    TrackReads read = ReadTracksOfFiles(plain, tk.plugins);
    const bool listsAmong = plain.size() != paths.size();
    // Without playlists the files' tracks are the list as read.
    std::vector<TrackInfo> tracks;
    if (!listsAmong)
        tracks = std::move(read.tracks);
    std::vector<FileTracks> files;
    files.reserve(paths.size());
    std::size_t nextPlain = 0;
    std::size_t readAt = 0;
    for (const std::u16string& path : paths) {
        FileTracks& file = files.emplace_back();
        file.path = path;
        file.first = listsAmong ? tracks.size() : readAt;
        if (nextPlain < plain.size() && plain[nextPlain] == &path) {
            const TrackRead& one = read.files[nextPlain++];
            ReportReadFailure(path, one);
            if (listsAmong) {
                const auto from = read.tracks.begin() + static_cast<std::ptrdiff_t>(readAt);
                tracks.insert(
                    tracks.end(), std::make_move_iterator(from),
                    std::make_move_iterator(from + static_cast<std::ptrdiff_t>(one.count)));
            }
            readAt += one.count;
            file.count = one.count;
            continue;
        }
        std::vector<MissingPlaylistEntry> missing;
        if (!ReadPlaylistFile(path, tk.plugins, &tracks, &missing))
            ReportCantOpen(path);
        else
            ReportMissing(path, missing);
        file.count = tracks.size() - file.first;
    }
    LeaveOutSheetImages(files, tracks, FileIdentityOf);
    return tracks;
}

std::int32_t ListAddFileList(std::vector<std::u16string> paths, std::int32_t at)
{
    return ListAddFileGroups({std::move(paths)}, at);
}

std::int32_t ListAddFileGroups(std::vector<std::vector<std::u16string>> groups, std::int32_t at)
{
    CToolkitState& tk = Toolkit();
    if (at < 0)
        at = ListTracks().GetCount();
    // Every file's tracks, each group in sorted order, then one insertion: the
    // same list as adding them file by file at at + added, with one
    // play-order rebuild.
    std::vector<std::u16string> paths;
    std::size_t total = 0;
    for (const std::vector<std::u16string>& group : groups)
        total += group.size();
    paths.reserve(total);
    for (std::vector<std::u16string>& group : groups) {
        // A folder's files come sorted already.
        if (!std::is_sorted(group.begin(), group.end(), NaturalLess))
            std::stable_sort(group.begin(), group.end(), NaturalLess);
        paths.insert(paths.end(), std::make_move_iterator(group.begin()),
                     std::make_move_iterator(group.end()));
        std::vector<std::u16string>().swap(group);
    }
    std::vector<TrackInfo> tracks = ListReadFiles(paths);
    const std::int32_t added = ListInsertTracks(std::move(tracks), at);
    ListChanged(0);
    TkPostToPlayer(cmd::ListChanged{});
    ListChanged(ListCdChangeKind());
    TkPostToPlayer(cmd::RefreshTime{});
    if (tk.markedIndex != -1)
        tk.markedIndex = ListTracks().GetCurrentIndex();
    return added;
}

std::int32_t ListRemoveSelected(bool fromKey)
{
    CToolkitState& tk = Toolkit();
    IListControl& list = *tk.listWindow;
    std::vector<std::int32_t> selected = list.GetSelectedRows();
    // The rows come ascending; make sure of it all the same.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    bool playingRemoved = false;
    bool nextAffected = false;
    if (!selected.empty()) {
        const std::int32_t marked = tk.markedIndex;
        // The prepared next track: with shuffle off the row after the marked
        // one; with shuffle on the next place of the order before it is rebuilt.
        if (ListTracks().GetShuffle())
            nextAffected = ListTracks().GetNextIndex() == marked + 1;
        else
            nextAffected = std::binary_search(selected.begin(), selected.end(), marked + 1);
        DeleteRows(selected);
        const bool removedCurrent = ListTracks().RemoveMany(selected);
        ListTracks().SetModified(true);
        playingRemoved = removedCurrent && tk.markedIndex != -1;
    }
    list.RedrawAll();
    if (playingRemoved) {
        TkPostToPlayer(cmd::Stop{cmd::StopBy::User});
        if (!fromKey)
            tk.playState = 0;
    } else {
        if (nextAffected)
            TkPostToPlayer(cmd::ListChanged{});
        ListChanged(ListCdChangeKind());
        TkPostToPlayer(cmd::RefreshTime{});
    }
    if (tk.cdMode && list.GetItemCount() == 0) {
        tk.cdMode = false;
        if (tk.markedIndex == -1)
            tk.playlistView->SetReorderEnabled(true);
        tk.playlistView->SetDropEnabled(true);
        tk.playState = 0;
    }
    ListChanged(0);
    if (!fromKey || tk.markedIndex != -1)
        tk.markedIndex = ListTracks().GetCurrentIndex();
    return kTkOk;
}

void ListMoveSelected(std::int32_t target)
{
    CToolkitState& tk = Toolkit();
    IListControl& list = *tk.listWindow;
    struct SavedRow {
        std::int32_t image;
        bool marked;
    };
    std::vector<IListControl::RowTexts> texts;
    const std::int32_t mark = list.GetSelectionMark();
    std::vector<SavedRow> rows;
    std::vector<std::int32_t> indices;
    for (const std::int32_t row : list.GetSelectedRows()) {
        rows.push_back({list.GetItemImage(row), row == mark});
        texts.push_back(
            {list.GetItemText(row, 1), list.GetItemText(row, 2), list.GetItemText(row, 3)});
        indices.push_back(row);
    }
    if (indices.empty())
        return;
    target = std::clamp(target, 0, list.GetItemCount());
    ListTracks().Move(indices.data(), indices.size(), target);
    ListTracks().SetModified(true);

    // The block goes in at the target first, then the selected rows go in
    // one removal (those after the target counted past the block): the same
    // rows as removing and inserting in turns, with one pass over the rows.
    const auto k = static_cast<std::int32_t>(rows.size());
    const std::int32_t first = list.InsertItems(target, k, kImageNone);
    for (std::int32_t i = 0; i < k; ++i) {
        if (const std::int32_t image = rows[static_cast<std::size_t>(i)].image; image != kImageNone)
            list.SetItemImage(first + i, image);
    }
    list.SetItemTexts(first, texts);
    // One selection change for the block: selecting its rows one by one
    // costs a view with selection ranges time in the square of the rows.
    list.SelectItems(first, k);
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
    tk.markedIndex = ListTracks().GetCurrentIndex();
    TkPostToPlayer(cmd::ListChanged{});
    ListChanged(ListCdChangeKind());
    TkPostToPlayer(cmd::RefreshTime{});
    ListChanged(0);
}

}  // namespace velmar
