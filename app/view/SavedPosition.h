#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace velmar {

// Pure. Whether a window whose top-left corner goes to `topLeft` would show enough
// of its title bar to be grabbed: the strip of `captionHeight` at the top of the
// window must meet a screen in a piece at least that tall and 60 pixels wide.
bool SavedPositionVisible(const QRect& window, QPoint topLeft, int captionHeight,
                          const QList<QRect>& screens);

// Pure. Top-left corner that centres a window of `size` in `screen`.
QPoint CentredIn(const QRect& screen, QSize size);

}  // namespace velmar
