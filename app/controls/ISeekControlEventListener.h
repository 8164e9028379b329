#pragma once

namespace velmar {

// The seek bar's scroll notifications as three calls: a drag starts, the thumb moves
// (dragging is 1 during a drag), the drag ends at a position (where the view seeks).
// Positions are seconds. GUI thread.
class ISeekControlEventListener {
public:
    virtual ~ISeekControlEventListener() = default;
    virtual void OnSeekTrack(int position, int dragging) = 0;
    virtual void OnSeekStart(int position) = 0;
    virtual void OnSeekEnd(int position) = 0;
};

}  // namespace velmar
