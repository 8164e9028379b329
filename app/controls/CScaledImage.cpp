#include "app/controls/CScaledImage.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmar {

void CScaledImage::Load(int id, PngAlpha alpha)
{
    normal_ = LoadPngResource(id, 1.0, alpha);
    double_ = LoadPngResource(id, 2.0, alpha);
    if (double_.devicePixelRatio() < 2.0 || normal_.isNull()) {
        double_ = QImage();
    }
}

void CScaledImage::Clear()
{
    normal_ = QImage();
    double_ = QImage();
}

const QImage& CScaledImage::ForRatio(qreal devicePixelRatio) const
{
    return devicePixelRatio > 1.0 && !double_.isNull() ? double_ : normal_;
}

void CScaledImage::Draw(QPainter& painter, QPointF target) const
{
    Draw(painter, target, QRectF(QPointF(0, 0), QSizeF(Size())));
}

void CScaledImage::Draw(QPainter& painter, QPointF target, QRectF source) const
{
    if (IsNull()) {
        return;
    }
    // The device's own ratio misses a widget rendered into a high-density image
    // (the painter then scales): take whichever is larger.
    const qreal deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform& toDevice = painter.deviceTransform();
    const qreal ratio = std::max(deviceRatio, std::hypot(toDevice.m11(), toDevice.m12()));
    const QImage& image = ForRatio(ratio);
    const qreal scale = image.devicePixelRatio();
    const QRectF pixels(source.x() * scale, source.y() * scale, source.width() * scale,
                        source.height() * scale);
    // Never read outside the image: a glyph index past the strip draws nothing more.
    const QRectF clipped = pixels.intersected(QRectF(QPointF(0, 0), QSizeF(image.size())));
    if (clipped.isEmpty()) {
        return;
    }
    const QRectF drawn(target + (clipped.topLeft() - pixels.topLeft()) / scale,
                       clipped.size() / scale);
    painter.drawImage(drawn, image, clipped);
}

}  // namespace velmar
