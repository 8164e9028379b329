#pragma once

#include <cstdint>

namespace velmar {

struct ListPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// List-row images.
enum ListImage : std::int32_t {
    kImageNone = 0,
    kImagePlaying = 1,
    kImagePaused = 2,
};

// The playlist's list-control window as the toolkit drives it. Rows are the
// track list's tracks at the same indices. The notification step calls the
// image operations from the player thread, so an implementation must take
// them from any thread (the GUI forwards them to its own thread).
class IListControl {
public:
    virtual ~IListControl() = default;
    virtual std::int32_t GetItemCount() = 0;
    virtual std::int32_t GetItemImage(std::int32_t row) = 0;
    // Rows outside the list are ignored.
    virtual void SetItemImage(std::int32_t row, std::int32_t image) = 0;
    virtual void RedrawItem(std::int32_t row) = 0;
    virtual std::int32_t GetSelectedCount() = 0;
    // The next selected row after the given one (-1: from the start); -1 when none.
    virtual std::int32_t GetNextSelected(std::int32_t after) = 0;
    virtual ListPoint ClientToScreen(ListPoint client) = 0;
};

}  // namespace velmar
