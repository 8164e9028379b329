#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdlib>

namespace velmar::test {

// A face whose every pixel tells where it lies, so a background copied from the
// wrong place shows at once.
inline QImage MakeCoordinateFace(QSize size = QSize(648, 533), qreal ratio = 1.0)
{
    QImage face(size * ratio, QImage::Format_RGB32);
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            face.setPixel(x, y, qRgb(x % 251, y % 241, (x / 251) * 40 + (y / 241) * 9 + 3));
        }
    }
    face.setDevicePixelRatio(ratio);
    return face;
}

// Renders one control (and nothing of its parent) onto a canvas filled with `fill`.
inline QImage RenderControl(QWidget& control, qreal ratio = 1.0, QColor fill = QColor(255, 0, 255))
{
    QImage canvas(control.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(fill);
    control.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    return canvas;
}

// `image` drawn over a solid or copied background the way the controls draw it.
inline QImage Composite(const QImage& background, const QImage& image, QPoint at,
                        QRect source = QRect())
{
    QImage out = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    const QRect from = source.isNull() ? image.rect() : source;
    painter.drawImage(QRectF(at, from.size() / image.devicePixelRatio()), image, QRectF(from));
    return out;
}

// Largest channel difference between two same-sized images over `area` of `a`
// and the same-sized area of `b` at `bAt`.
inline int MaxDifference(const QImage& a, QRect area, const QImage& b, QPoint bAt)
{
    int worst = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QRgb p = a.pixel(area.x() + x, area.y() + y);
            const QRgb q = b.pixel(bAt.x() + x, bAt.y() + y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

}  // namespace velmar::test
