#include "app/controls/CCustomButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velmar {

std::pair<int, int> CCustomButton::ImageIds(int commandId)
{
    switch (commandId) {
        case kNext:
            return {301, 302};
        case kPause:
            return {303, 304};
        case kPlay:
            return {305, 306};
        case kPrevious:
            return {307, 308};
        // kStop has no case of its own and gets its images here.
        default:
            return {309, 310};
    }
}

CCustomButton::CCustomButton(int commandId, QWidget* parent)
    : QAbstractButton(parent), commandId_(commandId)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRepeat(false);
    const auto [normal, pressed] = ImageIds(commandId);
    normal_.Load(normal, PngAlpha::AsDecoded);
    pressed_.Load(pressed, PngAlpha::AsDecoded);
    // The normal image alone sets the live area. If it is missing the size is 0 by 0, and
    // hitButton accepts just the point (0, 0).
    imageSize_ = normal_.Size();
    resize(kWindowSize);
}

void CCustomButton::SetBackground(const QImage& face)
{
    background_.Take(*this, face);
    // The copy covers the whole control: the parent need not paint under it.
    setAttribute(Qt::WA_OpaquePaintEvent, background_.Present());
    update();
}

bool CCustomButton::hitButton(const QPoint& pos) const
{
    // The image's rectangle, its right and bottom edge lines included.
    return pos.x() >= 0 && pos.y() >= 0 && pos.x() <= imageSize_.width() &&
           pos.y() <= imageSize_.height();
}

void CCustomButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !hitButton(event->position().toPoint())) {
        event->accept();  // beside the image: nothing happens, not even in the parent
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void CCustomButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a quick double click presses the button again.
    mousePressEvent(event);
}

void CCustomButton::keyPressEvent(QKeyEvent* event)
{
    // An ignored key event goes on to the parent widget.
    event->ignore();
}

void CCustomButton::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

void CCustomButton::SetHeld(bool held)
{
    if (held == held_)
        return;
    held_ = held;
    update();
}

void CCustomButton::paintEvent(QPaintEvent*)
{
    if (!background_.Present()) {
        return;
    }
    QPainter painter(this);
    background_.Draw(painter, rect());
    (isDown() || held_ ? pressed_ : normal_).Draw(painter, QPointF(0, 0));
}

}  // namespace velmar
