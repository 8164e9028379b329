/*
 * Drives the seek bar with mouse, key and wheel events and records what its listener and the seek
 * helper's listener hear. init wires them as a view would: the bar's scrolled signal feeds
 * helper_, and both report to recorder_. The bar's value changes during the mouse event itself,
 * but its scroll notifications are posted, so a test must call Deliver before it looks at the
 * helper's state or the recorded seeks. Most positions are given in bar coordinates, where the
 * groove runs from x 33 to 271 and y 10 to 24.
 */
#include <QDialog>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

#include "app/controls/CSeekControlHelper.h"
#include "app/controls/CSeekbarSliderCtrl.h"
#include "app_controls/ControlTestSupport.h"
#include "app_controls/TestMain.h"

using velmar::CSeekbarSliderCtrl;
using velmar::CSeekControlHelper;

namespace {

// What the view would hear from the helper and from the bar.
struct Recorder : velmar::ISeekControlEventListener, velmar::ISeekbarSliderCtrlEventListener {
    QList<int> starts;
    QList<int> ends;
    QList<int> tracks;
    QList<int> dragStates;
    void OnSeekTrack(int position, int dragging) override
    {
        // Tracking is expected only during a drag. On a mismatch QCOMPARE leaves the function, so
        // the position isn't recorded.
        QCOMPARE(dragging, 1);
        tracks << position;
    }
    void OnSeekStart(int position) override { starts << position; }
    void OnSeekEnd(int position) override { ends << position; }
    void OnDragStateChanged(int dragging) override { dragStates << dragging; }
};

// Counts what reaches the parent, to prove the bar keeps its input to itself.
struct InputCounter : QObject {
    int wheels = 0;
    int presses = 0;
    // Installed on the parent, it sees an event meant for the bar only when the bar leaves it
    // unaccepted and Qt passes it up. Returning false changes nothing on the way.
    bool eventFilter(QObject*, QEvent* event) override
    {
        wheels += event->type() == QEvent::Wheel;
        presses += event->type() == QEvent::MouseButtonPress;
        return false;
    }
};

}  // namespace

class SeekbarTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> face_;
    // A child of face_, which deletes it in cleanup; helper_ and recorder_ outlive it and are
    // reset in init.
    CSeekbarSliderCtrl* bar_ = nullptr;
    CSeekControlHelper helper_;
    Recorder recorder_;

    QWindow* Window() { return face_->windowHandle(); }
    QPoint InWindow(QPointF p) { return bar_->mapTo(face_.get(), p.toPoint()); }

    // Window-system mouse events (with the implicit grab), at sub-pixel positions
    // as a high-density screen delivers them.
    void SendMouse(QEvent::Type type, QPointF barPoint, Qt::MouseButtons buttons,
                   Qt::MouseButton button = Qt::LeftButton)
    {
        // The fraction is kept by adding the point to the bar's origin as floating point;
        // InWindow, in contrast, rounds to whole pixels.
        const QPointF local = QPointF(bar_->mapTo(face_.get(), QPoint(0, 0))) + barPoint;
        // The receiver is the window, so its local and scene positions are the same. `buttons` is
        // the state after the event: it contains the button on a press and not on its release.
        QMouseEvent event(type, local, local, Window()->mapToGlobal(local), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(Window(), &event);
    }
    void Click(QPointF p, Qt::MouseButton button = Qt::LeftButton)
    {
        SendMouse(QEvent::MouseButtonPress, p, button, button);
        SendMouse(QEvent::MouseButtonRelease, p, Qt::NoButton, button);
        // Without this the helper wouldn't have heard of the click yet.
        Deliver();
    }
    // The window maps pointer positions to whole pixels of a widget; a sub-pixel
    // position (a high-density pointer) reaches the bar only when handed to it.
    void ClickSubPixel(QPointF p)
    {
        const QPointF global = bar_->mapToGlobal(p);
        QMouseEvent press(QEvent::MouseButtonPress, p, p, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Goes to the bar itself, past the window, so p stays in bar coordinates and keeps its
        // half pixel.
        QCoreApplication::sendEvent(bar_, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, p, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(bar_, &release);
        Deliver();
    }
    // Runs the posted scroll notifications, as the view's event loop would.
    static void Deliver() { QCoreApplication::sendPostedEvents(); }

private slots:
    void init()
    {
        face_ = std::make_unique<QWidget>();
        face_->resize(648, 533);
        bar_ = new CSeekbarSliderCtrl(face_.get());
        bar_->LoadImages();
        bar_->SetListener(&recorder_);
        bar_->SetMargins(0, 8, 0, 8);
        bar_->SetPosition(367, 125, 238, 30);
        bar_->setMaximum(400);
        // Assigned in place, so the listener pointer already given to the bar stays valid, and
        // whatever the setup above reported is forgotten.
        recorder_ = Recorder{};
        helper_ = CSeekControlHelper{};
        // Must follow the assignment above, which replaces the whole helper together with any
        // listener it had.
        helper_.SetListener(&recorder_);
        // The connection ends when the bar is deleted, so later tests don't feed the helper twice.
        connect(bar_, &CSeekbarSliderCtrl::scrolled, this,
                [this](int code) { helper_.OnHScroll(code, *bar_); });
        face_->show();
        QVERIFY(QTest::qWaitForWindowExposed(face_.get()));
    }
    void cleanup() { face_.reset(); }

    void geometry()
    {
        // The bar is larger than the groove on all sides: 33 pixels at the left and right, 10
        // above it and 8 below. Click positions in the tests below are relative to this larger
        // rectangle.
        QCOMPARE(bar_->geometry(), QRect(334, 123, 304, 32));
        QCOMPARE(bar_->ClickRect(), (CSeekbarSliderCtrl::Edges{33, 10, 271, 24}));
        // The click rectangle is the groove of the face: 367..605 by 133..147.
        QCOMPARE(bar_->mapTo(face_.get(), QPoint(33, 10)), QPoint(367, 133));
        QCOMPARE(bar_->mapTo(face_.get(), QPoint(271, 24)), QPoint(605, 147));
    }

    // A position is (x - 33) / 238 × 400, rounded to nearest. Clicks count on the groove, edges
    // included, and also on the thumb where it reaches beyond the groove: at value 200 it is
    // centred on x 33 + 119 = 152, and a click at (160, 5) hits it and gives 127 / 238 × 400 =
    // 213.
    void clicks_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("expected");  // position after the click
        QTest::addColumn<int>("seek");      // the one seek on release, -1 for none
        const int left = Qt::LeftButton;
        // 25 % of the 238-pixel groove is 59.5 pixels: whole pixels give 99 or 101.
        QTest::newRow("25 % along the groove") << 0 << QPointF(92.5, 17) << left << 100 << 100;
        // 59 / 238 × 400 is 99.2 and gives 99; the next pixel gives 60 / 238 × 400 = 100.8 and so
        // 101. Position 100 can be reached only between them.
        QTest::newRow("pixel left of 25 %") << 0 << QPointF(92, 17) << left << 99 << 99;
        QTest::newRow("pixel right of 25 %") << 0 << QPointF(93, 17) << left << 101 << 101;
        QTest::newRow("right end gives the maximum") << 0 << QPointF(271, 17) << left << 400 << 400;
        QTest::newRow("top edge of the groove") << 0 << QPointF(152, 10) << left << 200 << 200;
        QTest::newRow("bottom edge of the groove") << 0 << QPointF(152, 24) << left << 200 << 200;
        QTest::newRow("above the groove") << 0 << QPointF(150, 9) << left << 0 << -1;
        QTest::newRow("below the groove") << 0 << QPointF(150, 25) << left << 0 << -1;
        QTest::newRow("right of the groove") << 0 << QPointF(272, 17) << left << 0 << -1;
        QTest::newRow("thumb circle above the groove")
            << 200 << QPointF(160, 5) << left << 213 << 213;
        QTest::newRow("left end from the middle") << 200 << QPointF(33, 17) << left << 0 << 0;
        // A press and release that leave the value at 200 must not cause a seek to where the track
        // already is.
        QTest::newRow("on the thumb where it is") << 200 << QPointF(152, 17) << left << 200 << -1;
        QTest::newRow("right button") << 0 << QPointF(150, 17) << int(Qt::RightButton) << 0 << -1;
        QTest::newRow("middle button") << 0 << QPointF(150, 17) << int(Qt::MiddleButton) << 0 << -1;
    }
    void clicks()
    {
        QFETCH(int, start);
        QFETCH(QPointF, point);
        QFETCH(int, button);
        QFETCH(int, expected);
        QFETCH(int, seek);
        bar_->setValue(start);
        // A fractional x has to bypass the window, which would round it. That path uses the left
        // button whatever the row says.
        if (point.x() != std::floor(point.x())) {
            ClickSubPixel(point);
        } else {
            Click(point, static_cast<Qt::MouseButton>(button));
        }
        QCOMPARE(bar_->value(), expected);
        // Exactly one seek per click, or none; a duplicate would make the list longer and fail.
        QCOMPARE(recorder_.ends, seek < 0 ? QList<int>{} : QList<int>{seek});
        QCOMPARE(recorder_.starts.size(), seek < 0 ? 0 : 1);
        // The bar and the helper keep separate drag states, and both must be over even after a
        // click that was ignored.
        QVERIFY(!bar_->IsDragging());
        QVERIFY(!helper_.IsDragging());
    }

    void dragWithPointerHeld()
    {
        const QPoint press = InWindow(QPointF(92, 17));
        QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, press);
        Deliver();
        QVERIFY(bar_->IsDragging());
        QCOMPARE(recorder_.dragStates, QList<int>{1});
        // Far outside the bar, the held pointer still drives it.
        QTest::mouseMove(Window(), InWindow(QPointF(200, 300)));
        QTest::mouseMove(Window(), InWindow(QPointF(-500, 17)));
        // Far left of the groove the position holds at 0. It is read before Deliver, because the
        // value follows the pointer at once.
        QCOMPARE(bar_->value(), 0);
        QTest::mouseMove(Window(), InWindow(QPointF(152, 17)));
        QCOMPARE(bar_->value(), 200);
        Deliver();
        // One start with the position of the press, 99 for x 92; the later moves add no further
        // start.
        QCOMPARE(recorder_.starts, QList<int>{99});
        QVERIFY(recorder_.ends.isEmpty());
        QVERIFY(helper_.IsDragging());
        // y 0 is above the groove, but during a drag only x counts, and x 271 gives the maximum.
        QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(QPointF(271, 0)));
        Deliver();
        QCOMPARE(bar_->value(), 400);
        QCOMPARE(recorder_.ends, QList<int>{400});
        QCOMPARE(recorder_.dragStates, (QList<int>{1, 0}));
        QVERIFY(!helper_.IsDragging());
    }

    void keysAndWheelDoNothing()
    {
        InputCounter counter;
        face_->installEventFilter(&counter);
        bar_->setValue(100);
        QSignalSpy scrolls(bar_, &CSeekbarSliderCtrl::scrolled);
        QCOMPARE(bar_->focusPolicy(), Qt::NoFocus);
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp,
                            Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End}) {
            // Sent straight to the bar, since without focus it wouldn't get keys through the
            // window.
            QTest::keyClick(bar_, key);
        }
        const QPointF at(150, 17);
        for (int delta : {120, -120, 360}) {
            QWheelEvent wheel(at, bar_->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(bar_, &wheel);
            // An accepted wheel event isn't passed to the parent, which the counter at the end
            // confirms.
            QVERIFY(wheel.isAccepted());
        }
        Deliver();
        QCOMPARE(bar_->value(), 100);
        QCOMPARE(scrolls.size(), 0);
        QCOMPARE(counter.wheels, 0);
    }

    void clickBesideGrooveStaysInBar()
    {
        InputCounter counter;
        face_->installEventFilter(&counter);
        // y 2 is above the groove and the thumb stands at 0, far to the left, so this press hits
        // nothing. The bar must still accept it, or the parent would see it.
        Click(QPointF(150, 2));
        QCOMPARE(counter.presses, 0);
        QVERIFY(recorder_.ends.isEmpty());
    }

    void lostCaptureEndsInOneSeek_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("modal box") << "modal";
        QTest::newRow("bar hidden") << "hide";
        QTest::newRow("other window active") << "activate";
        QTest::newRow("release outside the program") << "move-without-button";
    }
    void lostCaptureEndsInOneSeek()
    {
        QFETCH(QString, how);
        // The window has to be active first, or activating another one later would take nothing
        // away from it.
        face_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(face_.get()));
        QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(QPointF(92, 17)));
        Deliver();
        QTest::mouseMove(Window(), InWindow(QPointF(152, 17)));
        QCOMPARE(bar_->value(), 200);
        std::unique_ptr<QWidget> other;
        if (how == "modal") {
            auto* box = new QDialog(face_.get());
            // The dialog has both a Qt parent and `other` as owner. `other` deletes it at the end
            // of the test and it leaves the parent then, so cleanup doesn't delete it again.
            other.reset(box);
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box));
        } else if (how == "hide") {
            bar_->hide();
        } else if (how == "activate") {
            other = std::make_unique<QWidget>();
            other->resize(100, 100);
            other->show();
            other->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(other.get()));
        } else {
            // A move with no button held tells the bar that the release happened elsewhere. x 160
            // would be position 213, but the seek expected below is 200, so this move ends the
            // drag without setting a position.
            SendMouse(QEvent::MouseMove, QPointF(160, 17), Qt::NoButton, Qt::NoButton);
        }
        Deliver();
        QVERIFY(!bar_->IsDragging());
        // The drag ends with one seek to the last position it reached, as if the button had been
        // released there.
        QCOMPARE(recorder_.ends, QList<int>{200});
        // Whatever arrives later from the same drag seeks nothing more.
        QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(QPointF(271, 17)));
        Deliver();
        QCOMPARE(recorder_.ends, QList<int>{200});
        QCOMPARE(recorder_.starts, QList<int>{99});
        QCOMPARE(recorder_.dragStates, (QList<int>{1, 0}));
    }

    void disabledDuringDragEndsWithoutSeek()
    {
        QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(QPointF(152, 17)));
        Deliver();
        QVERIFY(helper_.IsDragging());
        bar_->setEnabled(false);
        // The helper learns of the end through a posted notification too; before this it would
        // still report a drag.
        Deliver();
        QVERIFY(!bar_->IsDragging());
        QVERIFY(!helper_.IsDragging());  // the view may move the thumb again
        // Disabling cancels the drag: the listener hears that dragging stopped, but gets no seek,
        // unlike when the capture is lost.
        QVERIFY(recorder_.ends.isEmpty());
        QCOMPARE(recorder_.dragStates, (QList<int>{1, 0}));
    }

    void positionTooltipWhileDragging()
    {
        bar_->SetTooltipText([](int s) { return QStringLiteral("at %1").arg(s); });
        QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(QPointF(152, 17)));
        // No Deliver is needed, as the text appears during the press itself; it is given the
        // position, not the pixel.
        QCOMPARE(QToolTip::text(), QStringLiteral("at 200"));
        QTest::mouseMove(Window(), InWindow(QPointF(93, 17)));
        QCOMPARE(QToolTip::text(), QStringLiteral("at 101"));
        QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(QPointF(93, 17)));
        // Qt hides a tooltip after a short delay, so this polls instead of checking once.
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void positionFromX_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("position");
        QTest::newRow("left end") << 400 << 33.0 << 0;
        QTest::newRow("right end") << 400 << 271.0 << 400;
        // With a maximum of 238 one pixel is one position: 52.5 - 33 is 19.5, which goes up to 20.
        QTest::newRow("rounds half up") << 238 << 52.5 << 20;
        QTest::newRow("left of the groove holds at 0") << 400 << 0.0 << 0;
        QTest::newRow("right of the groove holds at max") << 400 << 303.0 << 400;
        QTest::newRow("long track") << 36000 << 152.0 << 18000;
        // With a maximum of 0 the only position is 0, wherever the pointer is.
        QTest::newRow("empty range") << 0 << 200.0 << 0;
    }
    void positionFromX()
    {
        QFETCH(int, maximum);
        QFETCH(double, x);
        QFETCH(int, position);
        bar_->setMaximum(maximum);
        QCOMPARE(bar_->PositionFromX(x), position);
    }
};

VELMAR_CONTROLS_TEST_MAIN(SeekbarTest)
#include "SeekbarTest.moc"
