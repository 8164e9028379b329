/*
 * Keeps a stable id and a change stamp for each place of the toolkit's track list. Each edit first
 * calls Follow to match the ids to the list, changes the toolkit's list, makes the same change to
 * ids_ and then calls Touch to raise the version and stamp the places concerned. ids_, changed_
 * and the toolkit's list must agree in length and order, or clients would address the wrong songs.
 */
#include "serve/CPlayQueue.h"

#include <algorithm>
#include <set>

#include "core/TrackInfo.h"
#include "toolkit/CMemoryListControl.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/Toolkit.h"

namespace velmar::serve {

std::int32_t CPlayQueue::PosOfId(std::uint32_t id) const
{
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    return it == ids_.end() ? -1 : static_cast<std::int32_t>(it - ids_.begin());
}

bool CPlayQueue::GetTrack(std::int32_t pos, TrackInfo* track) const
{
    const auto playlist = TkGetPlaylist();
    if (!playlist || pos < 0 || pos >= (*playlist)->GetCount())
        return false;
    (*playlist)->GetTrack(pos, *track);
    return true;
}

std::vector<std::int32_t> CPlayQueue::ChangedSince(std::uint32_t version) const
{
    std::vector<std::int32_t> places;
    for (std::size_t i = 0; i < changed_.size(); ++i) {
        if (changed_[i] > version)
            places.push_back(static_cast<std::int32_t>(i));
    }
    return places;
}

// Raises the version once and stamps the places from .. to - 1 with it. Call it after ids_ has its
// new length, since changed_ is resized to match.
void CPlayQueue::Touch(std::int32_t from, std::int32_t to)
{
    ++version_;
    changed_.resize(ids_.size(), version_);
    for (std::int32_t i = std::max(from, 0); i < to && i < Count(); ++i)
        changed_[static_cast<std::size_t>(i)] = version_;
}

// Compares counts only. Should the list have grown from 3 to 5, places 3 and 4 get new ids; should
// it have shrunk, the ids at the end are dropped.
void CPlayQueue::Follow()
{
    const auto playlist = TkGetPlaylist();
    const std::int32_t count = playlist ? (*playlist)->GetCount() : 0;
    if (count == Count())
        return;
    const std::int32_t before = Count();
    ids_.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = before; i < count; ++i)
        ids_[static_cast<std::size_t>(i)] = nextId_++;
    Touch(std::min(before, count), count);
}

std::vector<std::uint32_t> CPlayQueue::Append(const std::vector<std::u16string>& paths)
{
    // Rows that the toolkit already holds get their ids first, so the new ids belong to the added
    // files.
    Follow();
    std::int32_t added = 0;
    TkAddFileList(paths, &added);
    const std::int32_t first = Count();
    std::vector<std::uint32_t> ids;
    for (std::int32_t i = 0; i < added; ++i) {
        ids.push_back(nextId_);
        ids_.push_back(nextId_++);
    }
    if (added > 0)
        Touch(first, Count());
    Follow();
    return ids;
}

void CPlayQueue::Remove(std::int32_t first, std::int32_t count)
{
    Follow();
    first = std::clamp(first, 0, Count());
    // Cut to what exists: with 10 songs, first 8 and count 5 remove two.
    count = std::clamp(count, 0, Count() - first);
    if (count == 0)
        return;
    std::set<int> rows;
    for (std::int32_t i = first; i < first + count; ++i)
        rows.insert(i);
    // The toolkit removes whatever is selected, so the selection is set just for this call and
    // emptied after it.
    list_.SelectOnly(rows);
    TkRemoveFiles();
    list_.SelectOnly({});
    ids_.erase(ids_.begin() + first, ids_.begin() + first + count);
    changed_.erase(changed_.begin() + first, changed_.begin() + first + count);
    // Every song behind the gap has moved up, so all places from first onwards count as changed.
    Touch(first, Count());
    Follow();
}

void CPlayQueue::Clear()
{
    TkNewPlaylist();
    ids_.clear();
    changed_.clear();
    // No place is left to stamp, but the version must still rise for clients to notice.
    Touch(0, 0);
    Follow();
}

std::int32_t CPlayQueue::DropPoint(std::int32_t first, std::int32_t count, std::int32_t to)
{
    // The drop point counts rows while the block is still in place. Moving rows 1 and 2 to start
    // at 3 means dropping before row 5: 0 3 4 1 2 5.
    return to <= first ? to : to + count;
}

void CPlayQueue::Move(std::int32_t first, std::int32_t count, std::int32_t to)
{
    Follow();
    if (count <= 0 || first < 0 || first + count > Count() || to < 0 || to + count > Count() ||
        to == first)
        return;
    std::set<int> rows;
    for (std::int32_t i = first; i < first + count; ++i)
        rows.insert(i);
    list_.SelectOnly(rows);
    TkMoveSelectedTo(DropPoint(first, count, to));
    list_.SelectOnly({});
    std::vector<std::uint32_t> block(ids_.begin() + first, ids_.begin() + first + count);
    ids_.erase(ids_.begin() + first, ids_.begin() + first + count);
    // The block is already out of ids_ here, so to is used as it stands, without DropPoint.
    ids_.insert(ids_.begin() + to, block.begin(), block.end());
    Touch(std::min(first, to), std::max(first, to) + count);
    Follow();
}

}  // namespace velmar::serve
