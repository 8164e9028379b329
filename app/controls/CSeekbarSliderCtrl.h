#pragma once

#include <QAbstractSlider>
#include <QRect>
#include <functional>

#include "app/controls/CBackgroundCopy.h"
#include "app/controls/CScaledImage.h"
#include "app/controls/IPseudoTransparentBackgroundControl.h"
#include "app/controls/ISeekbarSliderCtrlEventListener.h"
#include "app/controls/SeekScrollCode.h"

namespace velmar {

// The seek bar: a horizontal slider in whole seconds drawn from thumb images over a
// copy of the face (the face carries the groove). A press anywhere on the groove or
// on the thumb moves the thumb under the pointer and starts a drag; the pointer is
// held until release. No keyboard, wheel or focus. Scroll notifications
// (SeekScrollCode) are posted, like window messages, as `scrolled` signals from the
// event loop; CSeekControlHelper turns them into seek calls. GUI thread only.
class CSeekbarSliderCtrl : public QAbstractSlider, public IPseudoTransparentBackgroundControl {
    Q_OBJECT

public:
    // Client-coordinate edges; right and bottom belong to the rectangle.
    struct Edges {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool Contains(QPointF p) const
        {
            return p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom;
        }
        bool operator==(const Edges&) const = default;
    };

    explicit CSeekbarSliderCtrl(QWidget* parent = nullptr);

    void SetListener(ISeekbarSliderCtrlEventListener* listener) { listener_ = listener; }
    void SetMargins(int left, int top, int right, int bottom);
    // Places the bar for a groove at x, y, width × height of the parent: the window
    // overhangs the groove so that the thumb fits at both ends.
    void SetPosition(int x, int y, int width, int height);
    void SetBackground(const QImage& face) override;
    // Loads the thumb images (normal and held).
    void LoadImages();
    // Text of the position tooltip shown while dragging; none shows no tooltip.
    void SetTooltipText(std::function<QString(int seconds)> text)
    {
        tooltipText_ = std::move(text);
    }

    bool IsDragging() const { return dragging_; }
    const Edges& ClickRect() const { return click_; }
    QRect ThumbRect() const;
    bool HitsThumb(QPointF point) const;
    // Position for a pointer x: the click rectangle's width is the range.
    int PositionFromX(qreal x) const;

signals:
    // Posted: emitted from the event loop after the change that caused it.
    void scrolled(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RecomputeClickRect();
    void MoveThumbTo(qreal x);
    void SetDragging(bool dragging);
    void PostScroll(int code);
    // Another window took the pointer during a drag: the drag ends where it is.
    void LoseCapture();
    void WatchWindow();
    void ShowPositionTip();

    bool dragging_ = false;
    QRect groove_;
    Edges margins_;
    Edges click_;
    CScaledImage thumbNormal_;
    CScaledImage thumbHeld_;
    QSize thumbSize_{30, 30};
    CBackgroundCopy background_;
    ISeekbarSliderCtrlEventListener* listener_ = nullptr;
    std::function<QString(int)> tooltipText_;
    QWidget* watchedWindow_ = nullptr;
};

}  // namespace velmar
