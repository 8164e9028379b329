#pragma once

#include "app/controls/ISeekControlEventListener.h"

namespace velmar {

class CSeekbarSliderCtrl;

// Turns the seek bar's scroll notifications into drag start, track and end calls.
// The first end code of a drag ends it; further end codes of the same drag (the
// release, a lost pointer) do nothing. GUI thread only.
class CSeekControlHelper {
public:
    void SetListener(ISeekControlEventListener* listener) { listener_ = listener; }
    bool IsDragging() const { return dragging_; }
    // Handles one notification of `bar` (codes of SeekScrollCode); reads the bar's
    // current position and repaints it.
    void OnHScroll(int code, CSeekbarSliderCtrl& bar);

private:
    bool dragging_ = false;
    ISeekControlEventListener* listener_ = nullptr;
};

}  // namespace velmar
