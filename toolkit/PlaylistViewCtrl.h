#pragma once

#include <cstdint>

namespace velmar {

// What the playlist control offers the toolkit and the view.
class IPlaylistViewCtrl {
public:
    virtual ~IPlaylistViewCtrl() = default;
    virtual void SetReorderEnabled(bool enabled) = 0;
    // Negative widths count as 0.
    virtual void SetMinColumnWidth(std::int32_t width) = 0;
    // Registers or revokes the drop target; no change when the state is the same.
    virtual void SetDropEnabled(bool enabled) = 0;
    // x and y of the last drop; false for a null pointer.
    virtual bool GetDropPoint(std::int32_t* point) = 0;
};

}  // namespace velmar
