/*
 * Sends mouse and key events to CCustomButton inside a real window and counts its clicked signals.
 * init shows a fresh face window for each test, MakeButton puts a button into it, and InWindow
 * turns button coordinates into window coordinates, because mouse events are sent to the window
 * and Qt picks the widget that gets them. That route is what lets the tests see which part of the
 * button takes a click.
 */
#include <QtTest>

#include "app/controls/CCustomButton.h"
#include "app_controls/ControlTestSupport.h"
#include "app_controls/TestMain.h"

using velmar::CCustomButton;

namespace {

// Counts the double-click events that reach the watched object. It returns false, so the button
// still handles each event as usual.
struct DoubleClickCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::MouseButtonDblClick;
        return false;
    }
};

}  // namespace

class CustomButtonTest : public QObject {
    Q_OBJECT

private:
    // Owns the window and, as their Qt parent, the buttons made in it; pointers from MakeButton
    // are dead after cleanup.
    std::unique_ptr<QWidget> face_;

    CCustomButton* MakeButton(int id, QPoint at)
    {
        auto* button = new CCustomButton(id, face_.get());
        button->move(at);
        button->SetBackground(velmar::test::MakeCoordinateFace());
        // The window is already visible, and a child added to a visible parent stays hidden until
        // it is shown itself. Hidden, it would get no clicks from the window.
        button->show();
        return button;
    }
    QPoint InWindow(QWidget* w, QPoint p) { return w->mapTo(face_.get(), p); }

private slots:
    void init()
    {
        face_ = std::make_unique<QWidget>();
        face_->resize(648, 533);
        face_->show();
        QVERIFY(QTest::qWaitForWindowExposed(face_.get()));
    }
    void cleanup() { face_.reset(); }

    void imagesByCommand_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("normal");
        QTest::addColumn<int>("pressed");
        QTest::newRow("Next") << 32795 << QSize(29, 25) << 301 << 302;
        QTest::newRow("Pause") << 32792 << QSize(17, 25) << 303 << 304;
        QTest::newRow("Play") << 32793 << QSize(20, 25) << 305 << 306;
        QTest::newRow("Previous") << 32794 << QSize(29, 25) << 307 << 308;
        QTest::newRow("Stop") << 32791 << QSize(23, 22) << 309 << 310;
        // An id that is none of the five commands is expected to get Stop's images.
        QTest::newRow("any other id") << 12345 << QSize(23, 22) << 309 << 310;
    }
    void imagesByCommand()
    {
        QFETCH(int, id);
        QFETCH(QSize, size);
        QFETCH(int, normal);
        QFETCH(int, pressed);
        CCustomButton button(id);
        QCOMPARE(button.ImageSize(), size);
        // The window stays 29 × 25 whatever the image's size, which is why clicks beside a smaller
        // image need the rule tested below.
        QCOMPARE(button.size(), QSize(29, 25));
        QCOMPARE(CCustomButton::ImageIds(id), std::make_pair(normal, pressed));
    }

    // The Stop image is 23 × 22 in a 29 × 25 window: only the image takes clicks.
    void stopClickRegion_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("clicks");
        QTest::newRow("middle") << QPoint(11, 11) << 1;
        QTest::newRow("top-left corner") << QPoint(0, 0) << 1;
        // The image's pixels end at x 22 and y 21, yet x 23 and y 22 still count: the edge line
        // belongs to the click region. One pixel further, at x 24 or y 23, a click is ignored.
        QTest::newRow("right edge line of the image") << QPoint(23, 10) << 1;
        QTest::newRow("bottom edge line of the image") << QPoint(10, 22) << 1;
        QTest::newRow("2 pixels inside the right edge") << QPoint(27, 10) << 0;
        QTest::newRow("3 pixels inside the right edge") << QPoint(26, 10) << 0;
        QTest::newRow("just right of the image") << QPoint(24, 10) << 0;
        QTest::newRow("below the image") << QPoint(10, 23) << 0;
        QTest::newRow("bottom-right corner of the window") << QPoint(28, 24) << 0;
    }
    void stopClickRegion()
    {
        QFETCH(QPoint, point);
        QFETCH(int, clicks);
        CCustomButton* stop = MakeButton(CCustomButton::kStop, QPoint(527, 77));
        QSignalSpy spy(stop, &QAbstractButton::clicked);
        QTest::mouseClick(face_->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          InWindow(stop, point));
        QCOMPARE(spy.size(), clicks);
        // Holds for ignored clicks as well: a press outside the image must not leave the button
        // down.
        QVERIFY(!stop->isDown());
    }

    void doubleClickCountsTwice()
    {
        CCustomButton* next = MakeButton(CCustomButton::kNext, QPoint(577, 75));
        DoubleClickCounter doubles;
        next->installEventFilter(&doubles);
        QSignalSpy spy(next, &QAbstractButton::clicked);
        const QPoint at = InWindow(next, QPoint(14, 12));
        QWindow* window = face_->windowHandle();
        // Press, release, press, release at one place: the second press is a double click.
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
        // Proves that the second press really came as a double click. Two clicks then mean that
        // the button treats such a press like a plain one, so fast clicking loses nothing.
        QCOMPARE(doubles.count, 1);
        QCOMPARE(spy.size(), 2);
    }

    void keyboardDoesNothing()
    {
        CCustomButton* play = MakeButton(CCustomButton::kPlay, QPoint(476, 75));
        QCOMPARE(play->focusPolicy(), Qt::NoFocus);
        QSignalSpy spy(play, &QAbstractButton::clicked);
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
            // Sent straight to the button, which with NoFocus wouldn't get keys from the window;
            // it has to ignore them even when they arrive.
            QTest::keyClick(play, key);
        }
        QCOMPARE(spy.size(), 0);
    }

    void rightButtonDoesNothing()
    {
        CCustomButton* play = MakeButton(CCustomButton::kPlay, QPoint(476, 75));
        QSignalSpy spy(play, &QAbstractButton::clicked);
        // (8, 8) lies well inside Play's 20 × 25 image, so the mouse button is the reason for the
        // missing click, not the place.
        QTest::mouseClick(face_->windowHandle(), Qt::RightButton, Qt::NoModifier,
                          InWindow(play, QPoint(8, 8)));
        QCOMPARE(spy.size(), 0);
    }
};

VELMAR_CONTROLS_TEST_MAIN(CustomButtonTest)
#include "CustomButtonTest.moc"
