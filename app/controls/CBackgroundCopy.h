#pragma once

#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

namespace velmar {

// The copy of the part of the parent's face under one control: what a
// pseudo-transparent control paints first. GUI thread only.
class CBackgroundCopy {
public:
    // Copies the face under `control` (its rectangle in the parent's coordinates, or
    // its geometry when it has no parent). A face with a device pixel ratio of 2 is
    // copied at full resolution. A null face leaves the copy absent.
    void Take(const QWidget& control, const QImage& face);
    bool Present() const { return present_; }
    // Paints the copy over `target` (the control's whole client area).
    void Draw(QPainter& painter, const QRect& target) const;
    const QImage& Image() const { return image_; }

private:
    bool present_ = false;
    QImage image_;
};

}  // namespace velmar
