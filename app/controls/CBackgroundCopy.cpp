/*
 * Cuts out the piece of a face image that lies under a control and paints it back as the control's
 * backdrop. Draw does nothing until Take has been given a real image.
 */
#include "app/controls/CBackgroundCopy.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

namespace velmar {

void CBackgroundCopy::Take(const QWidget& control, const QImage& face)
{
    // A null face changes nothing, so an earlier copy stays in use.
    if (face.isNull()) {
        return;
    }
    const QWidget* parent = control.parentWidget();
    const QPoint origin = parent ? control.mapTo(parent, QPoint(0, 0)) : control.pos();
    const QRect area(origin, control.size());
    const qreal scale = face.devicePixelRatio();
    // Logical units become image pixels: at ratio 2, a 29 by 25 control at (10, 20) takes 58 by 50
    // pixels from (20, 40).
    const QRect pixels(static_cast<int>(std::lround(area.x() * scale)),
                       static_cast<int>(std::lround(area.y() * scale)),
                       static_cast<int>(std::lround(area.width() * scale)),
                       static_cast<int>(std::lround(area.height() * scale)));
    image_ = face.copy(pixels);
    image_.setDevicePixelRatio(scale);
    present_ = true;
}

void CBackgroundCopy::Draw(QPainter& painter, const QRect& target) const
{
    if (!present_) {
        return;
    }
    painter.drawImage(QRectF(target), image_, QRectF(image_.rect()));
}

}  // namespace velmar
