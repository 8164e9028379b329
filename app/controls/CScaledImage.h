#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include "app/controls/PngResource.h"

class QPainter;

namespace velmar {

// One PNG image at 100 % and, when the program has it, at 200 %; painting picks the
// one that fits the painter's device, so the controls stay sharp on high-density
// screens. GUI thread only.
class CScaledImage {
public:
    // Loads image `id`; a missing image leaves this one empty (drawing does nothing).
    void Load(int id, PngAlpha alpha);
    void Clear();

    bool IsNull() const { return normal_.isNull(); }
    // Size in logical pixels (that of the 100 % image).
    QSize Size() const { return normal_.size(); }
    // The image for a device pixel ratio (the 200 % one above 1.0 when present).
    const QImage& ForRatio(qreal devicePixelRatio) const;

    // Draws the whole image, or `source` given in logical pixels of the image, with its
    // top-left corner at `target` (logical pixels of the painter), in its own size.
    void Draw(QPainter& painter, QPointF target) const;
    void Draw(QPainter& painter, QPointF target, QRectF source) const;

private:
    QImage normal_;
    QImage double_;
};

}  // namespace velmar
