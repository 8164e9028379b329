#pragma once

// The queue as clients see it: the toolkit's track list with a stable id per
// entry and a version that rises with every change, so plchanges can tell
// which places changed. Every edit goes through the toolkit calls. Network
// thread (the toolkit's user-interface thread).

#include <cstdint>
#include <string>
#include <vector>

namespace velmar {
class CMemoryListControl;
struct TrackInfo;
}  // namespace velmar

namespace velmar::serve {

class CPlayQueue {
public:
    explicit CPlayQueue(CMemoryListControl& list) : list_(list) {}

    std::int32_t Count() const { return static_cast<std::int32_t>(ids_.size()); }
    std::uint32_t Version() const { return version_; }
    std::uint32_t IdAt(std::int32_t pos) const { return ids_[static_cast<std::size_t>(pos)]; }
    // -1 for an id not in the queue.
    std::int32_t PosOfId(std::uint32_t id) const;
    bool GetTrack(std::int32_t pos, TrackInfo* track) const;
    // Places changed after the version, in order.
    std::vector<std::int32_t> ChangedSince(std::uint32_t version) const;

    // Appends the files (one toolkit call: the toolkit sorts them); the ids added.
    std::vector<std::uint32_t> Append(const std::vector<std::u16string>& paths);
    // Removes the places first .. first + count - 1.
    void Remove(std::int32_t first, std::int32_t count);
    void Clear();
    // Moves the places first .. first + count - 1 so that the block starts at to.
    void Move(std::int32_t first, std::int32_t count, std::int32_t to);

    // Where the toolkit must drop a moved block so that it starts at `to`. Pure.
    static std::int32_t DropPoint(std::int32_t first, std::int32_t count, std::int32_t to);

private:
    void Touch(std::int32_t from, std::int32_t to);
    // The ids follow the toolkit's count should anything else change the list.
    void Follow();

    CMemoryListControl& list_;
    std::vector<std::uint32_t> ids_;
    std::vector<std::uint32_t> changed_;  // per place: the version of its last change
    std::uint32_t version_ = 1;
    std::uint32_t nextId_ = 1;
};

}  // namespace velmar::serve
