/*
 * Edits the rows through the functions of ListOperations, and sets up or describes the list. The
 * editing calls check that the toolkit is initialised, work out a position where one is needed and
 * hand over to a List function, which keeps rows, tracks, player and callback in step. Positions
 * are row indices, and -1 asks for the end of the list.
 */
#include <utility>

#include "core/EngineStrings.h"
#include "core/ToolkitMessages.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/ListOperations.h"
#include "toolkit/PlaylistRows.h"
#include "toolkit/Toolkit.h"

// The calls that edit the rows in place (remove, move, drop, add a list) and
// those that set up and describe them.

namespace velmar {

std::int32_t TkRemoveFiles()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    return ListRemoveSelected(false);
}

// Passing true changes what is reset: removing the playing track does not itself set playState to
// 0, and markedIndex is refreshed only if it was not -1.
std::int32_t TkPlaylistKeyDown()
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    return ListRemoveSelected(true);
}

// The target counts rows as they stand before the move and is clamped into 0 .. count. With rows A
// B C D, moving B to 3 gives A C B D.
std::int32_t TkMoveSelectedTo(std::int32_t target)
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    ListMoveSelected(target);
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
    // Off the rows, the files go to the end. Over a row its halves decide: with top 80 and height
    // 17, y 87 inserts before the row and 88 after it.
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

// Each group is sorted on its own and the groups keep their order: {c, b} and {a} are added as b,
// c, a.
std::int32_t TkAddFileGroups(std::vector<std::vector<std::u16string>> groups, std::int32_t* added)
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    const std::int32_t n = ListAddFileGroups(std::move(groups), -1);
    if (added != nullptr)
        *added = n;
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
    // This clears the tracks as well as the rows, so setting the view up drops the present
    // playlist.
    ListEmpty();
    list.DeleteAllColumns();
    list.SetFullRowGrid();
    // The position here is the column number. Row texts go to columns 1 to 3 as artist, title and
    // duration, so the order must match.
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
    if (ListTracks().GetCount() == 0)
        return kTkNotPossible;
    std::int32_t index = 0;
    if (selectedOnly) {
        if (tk.listWindow->GetSelectedCount() != 1)
            return kTkNotPossible;
        index = tk.listWindow->GetNextSelected(-1);
    } else {
        index = ListTracks().GetCurrentIndex();
    }
    TrackInfo track;
    if (ListTracks().GetTrack(index, track) != 0)
        return kTkNotPossible;
    // Filled only after the checks have passed, so a failing call leaves the caller's structure as
    // it was.
    properties->fileName = track.fileName;
    properties->title = track.title;
    properties->artist = track.artist;
    properties->typeName = track.typeName;
    properties->sampleRate = track.format.nSamplesPerSec;
    properties->bitsPerSample = track.format.wBitsPerSample;
    properties->seconds = TrackSeconds(track.length);
    return kTkOk;
}

}  // namespace velmar
