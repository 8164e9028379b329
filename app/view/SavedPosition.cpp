/*
 * Plain rectangle arithmetic for placing a window; the caller supplies the screens.
 */
#include "app/view/SavedPosition.h"

namespace velmar {

bool SavedPositionVisible(const QRect& window, QPoint topLeft, int captionHeight,
                          const QList<QRect>& screens)
{
    if (captionHeight < 1)
        captionHeight = 1;
    const QRect strip(topLeft, QSize(window.width(), captionHeight));
    for (const QRect& screen : screens) {
        // Each screen is tested alone, so a strip showing 40 pixels on each of two screens does
        // not count as visible.
        const QRect piece = screen.intersected(strip);
        if (piece.height() >= captionHeight && piece.width() >= 60)
            return true;
    }
    return false;
}

QPoint CentredIn(const QRect& screen, QSize size)
{
    return {screen.x() + (screen.width() - size.width()) / 2,
            screen.y() + (screen.height() - size.height()) / 2};
}

}  // namespace velmar
