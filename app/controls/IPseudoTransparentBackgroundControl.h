#pragma once

class QImage;

namespace velmar {

// A control that paints a copy of the part of its parent's face that lies under it
// before its own images, so its transparent pixels show the face. The view hands
// over the face once after the control has its final position; call again when the
// face or the position changes. GUI thread only; the face is not kept.
class IPseudoTransparentBackgroundControl {
public:
    virtual ~IPseudoTransparentBackgroundControl() = default;
    virtual void SetBackground(const QImage& face) = 0;
};

}  // namespace velmar
