/*
 * Turns image numbers into resource paths and decodes them to 32-bit images tagged with their
 * device pixel ratio. LoadScaled picks between the prepared sizes for both loaders; PNG images
 * keep their alpha, while bitmaps come out opaque and may be rendered from an SVG when no prepared
 * size fits the ratio.
 */
#include "app/controls/PngResource.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <span>

#include "app/controls/PremultiplyAlpha.h"

namespace velmar {
namespace {

QString ScaledPath(const char* folder, int id, int scale)
{
    QString path = QStringLiteral(":/%1/%2").arg(QLatin1String(folder)).arg(id);
    if (scale > 1) {
        path += QStringLiteral("@%1x").arg(scale);
    }
    return path;
}

QImage LoadScaled(const char* folder, int id, qreal devicePixelRatio)
{
    if (devicePixelRatio > 1.0) {
        const QString path2x = ScaledPath(folder, id, 2);
        if (QFile::exists(path2x)) {
            QImage image(path2x, "PNG");
            // An unreadable @2x file falls through to the 1x image, just as an absent one does.
            if (!image.isNull()) {
                image.setDevicePixelRatio(2.0);
                return image;
            }
        }
    }
    QImage image(ScaledPath(folder, id, 1), "PNG");
    image.setDevicePixelRatio(1.0);
    return image;
}

}  // namespace

QString PngResourcePath(int id, int scale)
{
    return ScaledPath("png", id, scale);
}

QString BitmapResourcePath(int id, int scale)
{
    return ScaledPath("bitmap", id, scale);
}

QImage LoadPngResource(int id, qreal devicePixelRatio, PngAlpha alpha)
{
    QImage image = LoadScaled("png", id, devicePixelRatio);
    if (image.isNull()) {
        return image;
    }
    const qreal dpr = image.devicePixelRatio();
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (alpha == PngAlpha::Premultiplied) {
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            PremultiplyPixels(std::span(row, static_cast<std::size_t>(image.width())));
        }
        // Only relabels the pixels; converting here would multiply by alpha twice. With alpha 128
        // a channel of 200 is already 100 and would drop to 50.
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

QImage LoadBitmapResource(int id, qreal devicePixelRatio)
{
    // The 1x image supplies the logical size: 400 x 300 at ratio 1.5 renders 600 x 450 pixels. If
    // it or the SVG is unusable, the prepared sizes below serve.
    if (devicePixelRatio > 1.0 && devicePixelRatio != 2.0) {
        // Neither prepared size fits: render the source for this ratio.
        const QImage normal(ScaledPath("bitmap", id, 1), "PNG");
        QSvgRenderer svg(QStringLiteral(":/svg/%1").arg(id));
        if (!normal.isNull() && svg.isValid()) {
            QImage image((QSizeF(normal.size()) * devicePixelRatio).toSize(), QImage::Format_RGB32);
            // A new QImage has undefined pixels, and the SVG may not cover all of them.
            image.fill(Qt::black);
            QPainter painter(&image);
            svg.render(&painter);
            painter.end();
            image.setDevicePixelRatio(devicePixelRatio);
            return image;
        }
    }
    QImage image = LoadScaled("bitmap", id, devicePixelRatio);
    if (image.isNull()) {
        return image;
    }
    const qreal dpr = image.devicePixelRatio();
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    return image;
}

}  // namespace velmar
