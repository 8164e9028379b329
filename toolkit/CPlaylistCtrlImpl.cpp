/*
 * Keeps the tracks in list order and, beside them, the play order: order_ holds each track index
 * once, and position_ is a place in order_, not a track index. Without shuffle the order is 0, 1,
 * 2 and so on, so place and index agree. The public methods take the object's lock; the helpers
 * ending in Locked, and PlaceOf, expect it to be held. Inserting, removing and moving first change
 * tracks_, then describe the change as a table from old to new indices, from which ReorderLocked
 * rebuilds the order and the position.
 */
#include "toolkit/CPlaylistCtrlImpl.h"

#include <algorithm>
#include <random>

#include "platform/CSingleLock.h"
#include "toolkit/ShuffleOrder.h"

namespace velmar {

namespace {
using Guard = CSingleLock<CCriticalSection>;
}

std::int32_t CPlaylistCtrlImpl::GetCount()
{
    Guard guard(*this);
    return Count();
}

std::int32_t CPlaylistCtrlImpl::GetPosition()
{
    Guard guard(*this);
    return position_;
}

// Wraps at both ends, so a caller can step by one without checking: with 5 tracks, -1 gives 4 and
// 5 gives 0. An empty list gives 0.
std::int32_t CPlaylistCtrlImpl::SetPosition(std::int32_t position)
{
    Guard guard(*this);
    const std::int32_t n = Count();
    if (position < 0)
        position = n - 1;
    if (position >= n)
        position = 0;
    position_ = std::max(position, 0);
    return position_;
}

// Turns the place into a track index. An empty list also answers 0, so callers that go on to use
// the index must check for tracks themselves.
std::int32_t CPlaylistCtrlImpl::CurrentLocked() const
{
    if (order_.empty())
        return 0;
    return order_[static_cast<std::size_t>(position_)];
}

std::int32_t CPlaylistCtrlImpl::GetCurrentIndex()
{
    Guard guard(*this);
    return CurrentLocked();
}

// Looks ahead without moving the position; after the last place comes the first one again.
std::int32_t CPlaylistCtrlImpl::GetNextIndex()
{
    Guard guard(*this);
    if (order_.empty())
        return 0;
    const std::int32_t next = position_ + 1;
    return next >= Count() ? order_[0] : order_[static_cast<std::size_t>(next)];
}

std::int32_t CPlaylistCtrlImpl::PlaceOf(std::int32_t value) const
{
    auto it = std::find(order_.begin(), order_.end(), value);
    return it == order_.end() ? -1 : static_cast<std::int32_t>(it - order_.begin());
}

// Makes the given track current without changing the order. An index that is not in the order
// leaves the position as it was.
std::int32_t CPlaylistCtrlImpl::FindInOrder(std::int32_t index)
{
    Guard guard(*this);
    const std::int32_t place = PlaceOf(index);
    if (place >= 0)
        position_ = place;
    return position_;
}

std::int32_t CPlaylistCtrlImpl::GetTrack(std::int32_t index, TrackInfo& track)
{
    Guard guard(*this);
    if (tracks_.empty())
        return -1;
    // An index outside the list falls back to the first track; -1 is kept for an empty list.
    if (index < 0 || index >= Count())
        index = 0;
    track = tracks_[static_cast<std::size_t>(index)];
    return 0;
}

std::int32_t CPlaylistCtrlImpl::MarkUnplayable(std::int32_t index)
{
    Guard guard(*this);
    if (tracks_.empty())
        return -1;
    if (index < 0 || index >= Count())
        index = 0;
    tracks_[static_cast<std::size_t>(index)].unplayable = 1;
    return 0;
}

void CPlaylistCtrlImpl::ClearUnplayableLocked()
{
    for (TrackInfo& t : tracks_)
        t.unplayable = 0;
}

void CPlaylistCtrlImpl::ClearUnplayable()
{
    Guard guard(*this);
    ClearUnplayableLocked();
}

// Also true for an empty list, which has no playable track either.
bool CPlaylistCtrlImpl::AllUnplayable()
{
    Guard guard(*this);
    return std::all_of(tracks_.begin(), tracks_.end(),
                       [](const TrackInfo& t) { return t.unplayable != 0; });
}

std::uint32_t CPlaylistCtrlImpl::SecondsBefore()
{
    Guard guard(*this);
    std::uint32_t seconds = 0;
    for (std::int32_t p = 0; p < position_ && p < Count(); ++p) {
        // Without shuffle the order equals the list, so the place itself is the index.
        const std::int32_t index = shuffle_ ? order_[static_cast<std::size_t>(p)] : p;
        seconds += TrackSeconds(tracks_[static_cast<std::size_t>(index)].length);
    }
    return seconds;
}

std::uint32_t CPlaylistCtrlImpl::TotalSeconds()
{
    Guard guard(*this);
    std::uint32_t seconds = 0;
    for (const TrackInfo& t : tracks_)
        seconds += TrackSeconds(t.length);
    return seconds;
}

bool CPlaylistCtrlImpl::GetShuffle()
{
    Guard guard(*this);
    return shuffle_ != 0;
}

// Builds a new order even when shuffle is already on, unlike SetShuffleMode, which acts only on a
// change.
std::int32_t CPlaylistCtrlImpl::SetShuffle(bool shuffle, std::int32_t keep)
{
    Guard guard(*this);
    SetShuffleLocked(shuffle, keep);
    return 0;
}

// A keep beyond the list becomes track 0 and a negative one means that no track is singled out.
// Both modes go back to the first place. Turning shuffle off ignores keep and leaves the
// unplayable marks alone; turning it on clears them.
void CPlaylistCtrlImpl::SetShuffleLocked(bool shuffle, std::int32_t keep)
{
    shuffle_ = shuffle ? 1 : 0;
    if (order_.empty())
        return;
    const std::int32_t n = static_cast<std::int32_t>(order_.size());
    if (position_ >= n)
        position_ = 0;
    if (keep >= n)
        keep = 0;
    if (!shuffle) {
        for (std::int32_t i = 0; i < n; ++i)
            order_[static_cast<std::size_t>(i)] = i;
        position_ = 0;
        return;
    }
    std::random_device entropy;
    BuildShuffleOrder(order_, keep < 0 ? -1 : keep, static_cast<std::uint32_t>(entropy()));
    position_ = 0;
    ClearUnplayableLocked();
}

void CPlaylistCtrlImpl::SetShuffleMode(bool shuffle)
{
    Guard guard(*this);
    // Setting the mode it already has must not touch the order, or playback would lose its place.
    if ((shuffle_ != 0) != shuffle)
        SetShuffleLocked(shuffle, -1);
}

// With shuffle on, picking a track other than the current one draws a new order with that track as
// keep, and the position becomes 0. Picking the current track keeps the order. Without shuffle,
// only the position moves.
std::int32_t CPlaylistCtrlImpl::PlayFrom(std::int32_t index)
{
    Guard guard(*this);
    if (shuffle_ != 0 && index >= 0 && index < Count() && CurrentLocked() != index) {
        SetShuffleLocked(true, index);
        return position_;
    }
    if (const std::int32_t place = PlaceOf(index); place >= 0)
        position_ = place;
    return position_;
}

bool CPlaylistCtrlImpl::IsModified()
{
    Guard guard(*this);
    return modified_ != 0;
}

void CPlaylistCtrlImpl::SetModified(bool modified)
{
    Guard guard(*this);
    modified_ = modified ? 1 : 0;
}

// The shuffle mode survives, so tracks inserted afterwards are shuffled again.
void CPlaylistCtrlImpl::Clear()
{
    Guard guard(*this);
    // Released, not only emptied: a cleared library gives its memory back.
    std::vector<TrackInfo>().swap(tracks_);
    std::vector<std::int32_t>().swap(order_);
    position_ = 0;
    modified_ = 0;
}

// The new track is played last, even with shuffle on, and the existing order and position stay.
// This sets the modified flag itself, whereas InsertMany, RemoveMany and Move leave that to the
// caller.
std::int32_t CPlaylistCtrlImpl::Append(const TrackInfo& track)
{
    Guard guard(*this);
    tracks_.push_back(track);
    tracks_.back().unplayable = 0;
    order_.push_back(Count() - 1);
    modified_ = 1;
    return 0;
}

// Must run after tracks_ has changed and while order_ still holds the old indices. newIndex maps
// old to new, with -1 for a removed track; keep is the new index of the track to be current, or
// -1. With shuffle on, the places already played stay in sequence, keep follows, and the rest is
// drawn anew. For example, order 2 0 3 1 at place 2, with one track inserted at 1, has the table 0
// 2 3 4 and keep 4: the result starts 3 0 4, then 1 and 2 in random order.
void CPlaylistCtrlImpl::ReorderLocked(std::span<const std::int32_t> newIndex, std::int32_t keep)
{
    const std::int32_t n = Count();
    if (keep >= n)
        keep = -1;
    // Here place and index are the same, so keep serves directly as the position. An emptied list
    // ends with no order and position 0.
    if (shuffle_ == 0 || n == 0) {
        order_.resize(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i)
            order_[static_cast<std::size_t>(i)] = i;
        position_ = std::max(keep, 0);
        return;
    }
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(n));
    std::vector<char> placed(static_cast<std::size_t>(n), 0);
    const auto oldCount = static_cast<std::int32_t>(order_.size());
    for (std::int32_t p = 0; p < position_ && p < oldCount; ++p) {
        const std::int32_t old = order_[static_cast<std::size_t>(p)];
        const std::int32_t now =
            old >= 0 && static_cast<std::size_t>(old) < newIndex.size() ? newIndex[old] : -1;
        // Removed tracks drop out. The kept track is skipped too: when the current one was
        // removed, its successor in the list may already have been played, and it would otherwise
        // appear twice.
        if (now >= 0 && now != keep) {
            order.push_back(now);
            placed[static_cast<std::size_t>(now)] = 1;
        }
    }
    const auto current = static_cast<std::int32_t>(order.size());
    // The shuffle starts behind the kept track, so that it stays at the place the position will
    // point to.
    const std::size_t restFrom = order.size() + (keep >= 0 ? 1 : 0);
    if (keep >= 0) {
        order.push_back(keep);
        placed[static_cast<std::size_t>(keep)] = 1;
    }
    // What has not been placed yet is the unplayed rest together with newly inserted tracks.
    for (std::int32_t i = 0; i < n; ++i) {
        if (placed[static_cast<std::size_t>(i)] == 0)
            order.push_back(i);
    }
    std::random_device entropy;
    std::mt19937 generator(entropy());
    std::shuffle(order.begin() + static_cast<std::ptrdiff_t>(restFrom), order.end(), generator);
    order_ = std::move(order);
    // Without a kept track, playback goes on at the first of the rest; the bound covers the case
    // where nothing is left after the played ones.
    position_ = keep >= 0 ? current : std::min(current, n - 1);
    ClearUnplayableLocked();
}

std::int32_t CPlaylistCtrlImpl::Insert(const TrackInfo& track, std::int32_t at)
{
    return InsertMany({track}, at);
}

std::int32_t CPlaylistCtrlImpl::InsertMany(std::vector<TrackInfo> tracks, std::int32_t at)
{
    if (tracks.empty())
        return 0;
    Guard guard(*this);
    const std::int32_t n = Count();
    std::int32_t cur = 0;
    // The current track is looked up before the list changes, as its old index is needed for the
    // table below. An empty list has no place to read.
    if (position_ < n)
        cur = order_[static_cast<std::size_t>(position_)];
    else
        position_ = 0;
    at = std::clamp(at, 0, n);
    // Counted now, because the vector may be moved away as a whole below.
    const auto k = static_cast<std::int32_t>(tracks.size());
    for (TrackInfo& t : tracks)
        t.unplayable = 0;
    // Into an empty list the records are taken whole, not copied over.
    if (tracks_.empty())
        tracks_ = std::move(tracks);
    else
        tracks_.insert(tracks_.begin() + at, std::make_move_iterator(tracks.begin()),
                       std::make_move_iterator(tracks.end()));
    std::vector<std::int32_t> newIndex(static_cast<std::size_t>(n));
    // Tracks from the insertion point on shift by the number inserted: with at 2 and 3 new tracks,
    // old index 1 stays 1 and old index 2 becomes 5.
    for (std::int32_t i = 0; i < n; ++i)
        newIndex[static_cast<std::size_t>(i)] = i < at ? i : i + k;
    // Into an empty list there is no current track to keep.
    ReorderLocked(newIndex, n == 0 ? -1 : newIndex[static_cast<std::size_t>(cur)]);
    return 0;
}

bool CPlaylistCtrlImpl::Remove(std::int32_t index)
{
    return RemoveMany(std::span<const std::int32_t>(&index, 1));
}

// Returns whether the current track was among those removed, so false does not mean that nothing
// was removed. Indices outside the list and repeated ones are ignored. For example, removing 2 and
// 4 from five tracks with track 2 current gives the table 0 1 -1 2 -1, keep 2 (the old track 3)
// and the result true.
bool CPlaylistCtrlImpl::RemoveMany(std::span<const std::int32_t> indices)
{
    Guard guard(*this);
    const std::int32_t n = Count();
    std::vector<bool> gone(static_cast<std::size_t>(n), false);
    std::int32_t goneCount = 0;
    for (std::int32_t i : indices) {
        if (i >= 0 && i < n && !gone[static_cast<std::size_t>(i)]) {
            gone[static_cast<std::size_t>(i)] = true;
            ++goneCount;
        }
    }
    // This also covers an empty list, for which gone has no element to read at the end.
    if (goneCount == 0)
        return false;
    const std::int32_t cur = CurrentLocked();
    // keep: the new index of the current track, or of the first track kept
    // after it; -1 until found.
    std::int32_t keep = -1;
    std::int32_t kept = 0;
    std::vector<std::int32_t> newIndex(static_cast<std::size_t>(n), -1);
    for (std::int32_t i = 0; i < n; ++i) {
        if (gone[static_cast<std::size_t>(i)])
            continue;
        newIndex[static_cast<std::size_t>(i)] = kept;
        if (keep < 0 && i >= cur)
            keep = kept;
        // Swapped, not assigned: the removed tracks gather behind the kept
        // ones and are destroyed together at the end.
        if (kept != i)
            std::swap(tracks_[static_cast<std::size_t>(kept)],
                      tracks_[static_cast<std::size_t>(i)]);
        ++kept;
    }
    tracks_.erase(tracks_.begin() + kept, tracks_.end());
    // When no track is left from the current one onwards, the first track of the list becomes
    // current.
    ReorderLocked(newIndex, keep < 0 ? 0 : keep);
    return gone[static_cast<std::size_t>(cur)];
}

// Moves the given tracks as one block in front of the track that has index target before the move;
// a target of n puts them at the end. The block keeps list order, whatever order the indices come
// in. For example, moving 1 and 4 of A B C D E F to target 3 gives A C B E D F.
std::int32_t CPlaylistCtrlImpl::Move(const std::int32_t* indices, std::size_t count,
                                     std::int32_t target)
{
    if (indices == nullptr || count == 0)
        return 0;
    Guard guard(*this);
    const std::int32_t n = Count();
    std::vector<std::int32_t> moved(indices, indices + count);
    if (std::all_of(moved.begin(), moved.end(), [&](std::int32_t i) { return i == moved[0]; }) &&
        moved[0] == target)
        return 0;
    // Taking out from the back keeps the earlier indices valid only for an
    // ascending list of distinct indices inside the list: make it one.
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    moved.erase(
        std::remove_if(moved.begin(), moved.end(), [&](std::int32_t i) { return i < 0 || i >= n; }),
        moved.end());
    if (moved.empty())
        return 0;
    const std::int32_t cur = CurrentLocked();

    // In place: the moved tracks before the split gather at its left side
    // (the others there shift down), those after it at its right side (the
    // others shift up), so the block ends up whole at t. Tracks outside the
    // first and last moved ones stay where they are.
    const std::int32_t split = std::clamp(target, 0, n);
    const auto k = static_cast<std::int32_t>(moved.size());
    // How many moved tracks lie before the split. Taking them out pulls the block's start back by
    // that many: in the example, split 3 and below 1 give t 2.
    const auto below = static_cast<std::int32_t>(
        std::lower_bound(moved.begin(), moved.end(), split) - moved.begin());
    const std::int32_t t = split - below;
    std::vector<TrackInfo> picked;
    // The buffer serves both halves in turn, so room for the larger one is enough.
    picked.reserve(static_cast<std::size_t>(std::max(below, k - below)));
    auto at = [&](std::int32_t i) -> TrackInfo& { return tracks_[static_cast<std::size_t>(i)]; };
    if (below > 0) {
        for (std::int32_t j = 0; j < below; ++j)
            picked.push_back(std::move(at(moved[static_cast<std::size_t>(j)])));
        std::int32_t w = moved[0];
        std::int32_t j = 0;
        // Runs forwards with w behind i, so a track is not overwritten before it has been moved.
        for (std::int32_t i = moved[0]; i < split; ++i) {
            if (j < below && moved[static_cast<std::size_t>(j)] == i)
                ++j;
            else
                at(w++) = std::move(at(i));
        }
        for (std::int32_t m = 0; m < below; ++m)
            at(t + m) = std::move(picked[static_cast<std::size_t>(m)]);
        picked.clear();
    }
    if (k > below) {
        for (std::int32_t j = below; j < k; ++j)
            picked.push_back(std::move(at(moved[static_cast<std::size_t>(j)])));
        const std::int32_t last = moved.back();
        std::int32_t w = last + 1;
        std::int32_t j = k - 1;
        // The mirror image runs backwards, with w staying above i for the same reason.
        for (std::int32_t i = last; i >= split; --i) {
            if (j >= below && moved[static_cast<std::size_t>(j)] == i)
                --j;
            else
                at(--w) = std::move(at(i));
        }
        for (std::int32_t m = 0; m < k - below; ++m)
            at(split + m) = std::move(picked[static_cast<std::size_t>(m)]);
    }

    // Where each track went: the moved ones in a block at t, the others
    // closed up around it. The order is rebuilt from that.
    std::vector<std::int32_t> newIndex(static_cast<std::size_t>(n));
    std::int32_t rank = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (rank < k && moved[static_cast<std::size_t>(rank)] == i) {
            newIndex[static_cast<std::size_t>(i)] = t + rank;
            ++rank;
        } else {
            // The index among the tracks that were not moved; from t on they make room for the
            // block. The example gives the table 0 2 1 4 3 5.
            const std::int32_t r = i - rank;
            newIndex[static_cast<std::size_t>(i)] = r < t ? r : r + k;
        }
    }
    // The track that was current stays current, wherever it has ended up.
    ReorderLocked(newIndex, newIndex[static_cast<std::size_t>(cur)]);
    return 0;
}

std::vector<std::int32_t> CPlaylistCtrlImpl::PlayOrder()
{
    Guard guard(*this);
    return order_;
}

}  // namespace velmar
