/*
 * Gives a horizontal slider its own geometry, painting and mouse drag in place of
 * QAbstractSlider's input handling. SetPosition and SetMargins produce the click rectangle, from
 * which the thumb's place, the hit test and the pointer-to-value conversion follow. A press starts
 * a drag and moves change the value. A drag ends through SetDragging(false) and then a queued
 * scroll code: the end code for a release or lost pointer, the cancel code when the bar is
 * disabled.
 */
#include "app/controls/CSeekbarSliderCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace velmar {
namespace {

constexpr int kThumbNormalPng = 315;
constexpr int kThumbHeldPng = 314;
// Room on each side of the groove beyond its height, and above it.
constexpr int kOverhang = 3;
constexpr int kTopRoom = 2;

}  // namespace

CSeekbarSliderCtrl::CSeekbarSliderCtrl(QWidget* parent) : QAbstractSlider(parent)
{
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::NoFocus);
    // With the range 0 to 0 the thumb rests at the left end and a pointer position maps to 0.
    setRange(0, 0);
    setSingleStep(0);
    setPageStep(0);
}

void CSeekbarSliderCtrl::SetMargins(int left, int top, int right, int bottom)
{
    margins_ = Edges{left, top, right, bottom};
    RecomputeClickRect();
}

void CSeekbarSliderCtrl::SetPosition(int x, int y, int width, int height)
{
    groove_ = QRect(x, y, width, height);
    // The widget is larger than the groove so that the thumb has room at both ends. A 200 by 10
    // groove at (20, 50) gives x from 7 to 232 and y from 48 to 59; the -1 is there because QRect
    // includes its corner.
    const QRect window(QPoint(x - height - kOverhang, y - kTopRoom),
                       QPoint(x + width + height + kOverhang - 1, y + height - 1));
    RecomputeClickRect();
    setGeometry(window);
}

void CSeekbarSliderCtrl::RecomputeClickRect()
{
    const int h = groove_.height();
    // These are client coordinates, in which the groove starts at (h + 3, 2). For a 200 by 10
    // groove without margins the result is left 13, top 2, right 213, bottom 12.
    Edges c{h + kOverhang + margins_.left, margins_.top + kTopRoom,
            h + kOverhang + groove_.width() - margins_.right, h - margins_.bottom + kTopRoom};
    if (c.left < 0 || c.top < 0 || c.right < 0 || c.bottom < 0) {
        c = Edges{};
    }
    // Margins wider than the groove collapse the rectangle to zero width instead of leaving it
    // inverted, and PositionFromX then keeps the current value.
    if (c.right < c.left) {
        c.left = c.right = 0;
    }
    if (c.bottom < c.top) {
        c.top = c.bottom = 0;
    }
    click_ = c;
    update();
}

void CSeekbarSliderCtrl::SetBackground(const QImage& face)
{
    background_.Take(*this, face);
    update();
}

void CSeekbarSliderCtrl::LoadImages()
{
    thumbNormal_.Load(kThumbNormalPng, PngAlpha::Premultiplied);
    thumbHeld_.Load(kThumbHeldPng, PngAlpha::Premultiplied);
    // Without an image the old thumbSize_ stays, because ThumbRect and HitsThumb still compute
    // with it.
    if (!thumbNormal_.IsNull()) {
        thumbSize_ = thumbNormal_.Size();
    }
    update();
}

QRect CSeekbarSliderCtrl::ThumbRect() const
{
    const int span = maximum() - minimum();
    // An empty range counts as fraction 0, which avoids a division by zero. The thumb's centre,
    // not its edge, runs along click_: from 13 to 213 with range 0 to 1000, value 250 puts it at
    // 63.
    const double fraction = span > 0 ? double(value() - minimum()) / span : 0.0;
    const double centreX = click_.left + (click_.right - click_.left) * fraction;
    const int left = static_cast<int>(std::lround(centreX - thumbSize_.width() * 0.5));
    const int top = (click_.top + click_.bottom) / 2 - thumbSize_.height() / 2;
    return QRect(QPoint(left, top), thumbSize_);
}

bool CSeekbarSliderCtrl::HitsThumb(QPointF point) const
{
    const QRect thumb = ThumbRect();
    const double cx = thumb.left() + thumbSize_.width() * 0.5;
    const double cy = thumb.top() + thumbSize_.height() * 0.5;
    const double radius = thumbSize_.width() * 0.5;
    const double dx = point.x() - cx;
    const double dy = point.y() - cy;
    // The hit area is a circle as wide as the thumb, so the image's corners do not count, nor does
    // the rim itself.
    return dx * dx + dy * dy < radius * radius;
}

int CSeekbarSliderCtrl::PositionFromX(qreal x) const
{
    const int width = click_.right - click_.left;
    if (width <= 0) {
        return value();
    }
    // Adding 0.5 before the cut rounds to the nearest value: x = 63 in the example of ThumbRect
    // gives 250.5 and so 250. The formula counts from 0, so it mirrors ThumbRect for a minimum of
    // 0.
    const double exact = double(maximum()) * (x - click_.left) / width + 0.5;
    // Truncation as the position rule has it, then held inside the range.
    const auto position = static_cast<long long>(std::trunc(exact));
    // A pointer dragged past either end of the groove is held at the end value.
    return static_cast<int>(std::clamp<long long>(position, minimum(), maximum()));
}

void CSeekbarSliderCtrl::MoveThumbTo(qreal x)
{
    const int position = PositionFromX(x);
    // An unchanged value posts no track code. A press that leaves the thumb in place therefore
    // sends just the end code on release, which CSeekControlHelper ignores because no drag began
    // there.
    if (position == value()) {
        return;
    }
    setValue(position);
    update();
    PostScroll(kSeekThumbTrack);
    ShowPositionTip();
}

void CSeekbarSliderCtrl::SetDragging(bool dragging)
{
    // The listener hears of real changes only, so a repeated call is harmless.
    if (dragging == dragging_) {
        return;
    }
    dragging_ = dragging;
    // Moves without a button arrive only while tracking: they tell that the
    // release went to another program.
    setMouseTracking(dragging);
    if (!dragging) {
        QToolTip::hideText();
    }
    update();
    if (listener_) {
        listener_->OnDragStateChanged(dragging ? 1 : 0);
    }
}

void CSeekbarSliderCtrl::PostScroll(int code)
{
    // The code is emitted after the current handler has returned, in posting order, so a track
    // code precedes its end code. A receiver that reads value() then may see a newer value than
    // the one that caused the code.
    QMetaObject::invokeMethod(
        this, [this, code] { emit scrolled(code); }, Qt::QueuedConnection);
}

// This ends the drag like a release: the last value stays and the end code follows, unlike the
// cancel code sent by changeEvent.
void CSeekbarSliderCtrl::LoseCapture()
{
    if (!dragging_) {
        return;
    }
    SetDragging(false);
    PostScroll(kSeekEndScroll);
}

void CSeekbarSliderCtrl::WatchWindow()
{
    // Looked up at each accepted press, since the bar may have been moved to another top-level
    // window in between.
    QWidget* top = window();
    if (top == watchedWindow_ || top == this) {
        return;
    }
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = top;
    top->installEventFilter(this);
    connect(top, &QObject::destroyed, this, [this, top] {
        // The comparison keeps the end of a formerly watched window from clearing the pointer to
        // the present one.
        if (watchedWindow_ == top) {
            watchedWindow_ = nullptr;
        }
    });
}

void CSeekbarSliderCtrl::ShowPositionTip()
{
    if (!dragging_ || !tooltipText_) {
        return;
    }
    const QRect thumb = ThumbRect();
    QToolTip::showText(mapToGlobal(QPoint(thumb.center().x(), thumb.top())), tooltipText_(value()),
                       this);
}

void CSeekbarSliderCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    background_.Draw(painter, rect());
    const CScaledImage& thumb = dragging_ ? thumbHeld_ : thumbNormal_;
    thumb.Draw(painter, ThumbRect().topLeft());
}

void CSeekbarSliderCtrl::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;  // right and middle buttons do nothing here
    }
    const QPointF point = event->position();
    // The thumb can reach beyond click_, so either area starts a drag.
    if (!HitsThumb(point) && !click_.Contains(point)) {
        return;  // beside the groove: as if nothing happened
    }
    WatchWindow();
    // The flag must be up before the tip is asked for, as ShowPositionTip does nothing outside a
    // drag. The separate call after the move covers a press that does not change the value.
    SetDragging(true);
    MoveThumbTo(point.x());
    ShowPositionTip();
}

void CSeekbarSliderCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void CSeekbarSliderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!dragging_) {
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        LoseCapture();  // the release went elsewhere
        return;
    }
    MoveThumbTo(event->position().x());
}

void CSeekbarSliderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !dragging_) {
        return;
    }
    // With the flag already down, the last move shows no new tip. Its track code, if the value
    // changed, is still queued ahead of the end code.
    SetDragging(false);
    MoveThumbTo(event->position().x());
    PostScroll(kSeekEndScroll);
}

void CSeekbarSliderCtrl::keyPressEvent(QKeyEvent* event)
{
    event->ignore();  // never moved by the keyboard
}

void CSeekbarSliderCtrl::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

void CSeekbarSliderCtrl::wheelEvent(QWheelEvent* event)
{
    event->accept();  // taken, so it scrolls nothing else either
}

void CSeekbarSliderCtrl::changeEvent(QEvent* event)
{
    QAbstractSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && dragging_) {
        // A disabled bar gets no release: end the drag without seeking.
        SetDragging(false);
        PostScroll(kSeekDragCancelled);
    }
}

void CSeekbarSliderCtrl::hideEvent(QHideEvent* event)
{
    QAbstractSlider::hideEvent(event);
    LoseCapture();
}

bool CSeekbarSliderCtrl::event(QEvent* event)
{
    switch (event->type()) {
        case QEvent::WindowDeactivate:
            LoseCapture();
            return QAbstractSlider::event(event);
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
        case QEvent::Leave:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            return true;  // no hover or focus marks
        default:
            return QAbstractSlider::event(event);
    }
}

bool CSeekbarSliderCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::WindowBlocked) {
        LoseCapture();  // a modal box took the pointer
    }
    // The filter only watches: the base class answers false, so the window still receives the
    // event.
    return QAbstractSlider::eventFilter(watched, event);
}

}  // namespace velmar
