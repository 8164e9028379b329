#pragma once

namespace velmar {

// Told by the seek bar when the user takes or lets go of the thumb. GUI thread.
class ISeekbarSliderCtrlEventListener {
public:
    virtual ~ISeekbarSliderCtrlEventListener() = default;
    virtual void OnDragStateChanged(int dragging) = 0;
};

}  // namespace velmar
