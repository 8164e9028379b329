#pragma once

#include <QImage>
#include <QString>

namespace velmar {

// How an image's colour channels are kept after decoding. The seek-bar thumb and
// the playlist marks are premultiplied at load; buttons and the LCD keep the
// decoded pixels (Qt composites both correctly).
enum class PngAlpha { AsDecoded, Premultiplied };

// Resource path of a PNG image by its number and scale: ":/png/312", ":/png/312@2x".
QString PngResourcePath(int id, int scale);
// Resource path of a bitmap (the face) by its number: ":/bitmap/300", ":/bitmap/300@2x".
QString BitmapResourcePath(int id, int scale);

// Loads a PNG image by number for a device pixel ratio: above 1 the @2x image is
// taken when there is one (its devicePixelRatio is then 2), else the 1x image.
// A missing or unreadable image gives a null QImage. GUI thread or any thread:
// touches no shared state.
QImage LoadPngResource(int id, qreal devicePixelRatio, PngAlpha alpha);
QImage LoadBitmapResource(int id, qreal devicePixelRatio);

}  // namespace velmar
