#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/TrackInfo.h"
#include "platform/CCriticalSection.h"

namespace velmar {

// The playlist model: tracks in list order, a play order over them (identity,
// or random with shuffle on), the play position in that order, the unplayable
// flags and the modified flag. Every operation holds the lock for its whole
// run and calls nothing outside, so it is always the innermost lock.
class CPlaylistCtrlImpl : public CCriticalSection {
public:
    std::int32_t GetCount();
    std::int32_t GetPosition();
    // Below 0 wraps to the last place, past the end to the first.
    std::int32_t SetPosition(std::int32_t position);
    std::int32_t GetCurrentIndex();
    std::int32_t GetNextIndex();
    // Moves the position to the first place of index in the play order.
    std::int32_t FindInOrder(std::int32_t index);
    std::int32_t GetTrack(std::int32_t index, TrackInfo& track);
    std::int32_t MarkUnplayable(std::int32_t index);
    void ClearUnplayable();
    bool AllUnplayable();
    std::uint32_t SecondsBefore();
    // Sum over all tracks of their whole seconds.
    std::uint32_t TotalSeconds();
    bool GetShuffle();
    // keep: a track index to put first in a random order, or -1 for none.
    std::int32_t SetShuffle(bool shuffle, std::int32_t keep);
    // Turns shuffle on or off; the order is rebuilt only when the mode
    // changes, so the same request from two threads makes one order.
    void SetShuffleMode(bool shuffle);
    // A play request from the user for index: with shuffle on and index not
    // at the position, a new order starts with it, so every other track
    // follows it once; otherwise as FindInOrder.
    std::int32_t PlayFrom(std::int32_t index);
    bool IsModified();
    void SetModified(bool modified);
    void Clear();
    std::int32_t Append(const TrackInfo& track);
    std::int32_t Insert(const TrackInfo& track, std::int32_t at);
    // Many tracks inserted as one block at `at` (clamped into the list), with
    // one play-order rebuild: the same list and current track as inserting
    // them one by one at at, at + 1, ...
    std::int32_t InsertMany(std::vector<TrackInfo> tracks, std::int32_t at);
    // True when the removed track was the current one.
    bool Remove(std::int32_t index);
    // Removes the tracks at the given list indices (any order; repeats and
    // indices outside the list are ignored) with one compaction pass and one
    // play-order rebuild. The current track stays current; when it is removed,
    // the first remaining track after it takes its place, or the first track
    // of the list when none follows. True when the current track was removed.
    bool RemoveMany(std::span<const std::int32_t> indices);
    // indices: list indices in ascending order; they end up together at target.
    std::int32_t Move(const std::int32_t* indices, std::size_t count, std::int32_t target);

    // A copy of the play order, for tests and diagnostics.
    std::vector<std::int32_t> PlayOrder();

private:
    void SetShuffleLocked(bool shuffle, std::int32_t keep);
    void ClearUnplayableLocked();
    std::int32_t PlaceOf(std::int32_t value) const;
    std::int32_t CurrentLocked() const;
    // The play order after an edit of the tracks: newIndex maps each old
    // list index to its new one (-1: removed), keep is the new index of the
    // current track. With shuffle on, the places before the position (played)
    // keep their order, the current track follows them, and the rest, new
    // tracks among them, come after it in a new random order; so edits during
    // playback neither repeat nor skip a track.
    void ReorderLocked(std::span<const std::int32_t> newIndex, std::int32_t keep);
    std::int32_t Count() const { return static_cast<std::int32_t>(tracks_.size()); }

    std::uint32_t modified_ = 0;
    std::uint32_t shuffle_ = 0;
    std::int32_t position_ = 0;
    std::vector<TrackInfo> tracks_;
    std::vector<std::int32_t> order_;
};

}  // namespace velmar
