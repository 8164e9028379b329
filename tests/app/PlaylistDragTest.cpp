// Row dragging through a real QDrag on an X server (Xvfb): the pointer is
// moved and the button pressed and released through the XTest extension, so
// the drag runs exactly as with a mouse. Skipped on other platforms, where
// a QDrag does not run.
#include <dlfcn.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "AppTestRegistry.h"
#include "AppTestSupport.h"
#include "ToolkitFixture.h"
#include "app/AppMessages.h"
#include "app/CAppMessageEvent.h"
#include "app/playlist/CExListCtrl.h"
#include "toolkit/CPlaylistCtrl.h"

using namespace velmar;
using namespace velmar::test;

namespace {

// The few Xlib and XTest calls needed, loaded at run time (no headers here).
class XPointer {
public:
    // Any failure on the way (a library not found, a symbol missing, no display to connect to)
    // leaves display_ null, so Ok() is the one check a caller needs. It must come before MoveTo or
    // Button, which call through the pointers unconditionally.
    XPointer()
    {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (x11_ == nullptr || xtst_ == nullptr)
            return;
        // With no header to check them, these hand-written signatures must match the C functions
        // exactly, or the calls would pass their arguments wrongly.
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"));
        flush_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XFlush"));
        motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeButtonEvent"));
        // A null name makes Xlib take the display from the DISPLAY environment variable.
        if (open_ && close_ && flush_ && motion_ && button_)
            display_ = open_(nullptr);
    }
    ~XPointer()
    {
        if (display_ != nullptr)
            close_(display_);
    }
    bool Ok() const { return display_ != nullptr; }
    void MoveTo(QPoint p)
    {
        // Screen -1 stands for the screen the pointer is on, the coordinates are absolute, and the
        // last argument is a delay of 0 ms.
        motion_(display_, -1, p.x(), p.y(), 0);
        // Xlib buffers requests, and nothing else here uses this connection. Without the flush the
        // move could stay in the buffer.
        flush_(display_);
    }
    void Button(bool press)
    {
        // Button 1 is the left button, and the third argument is 1 for down and 0 for up.
        button_(display_, 1, press ? 1 : 0, 0);
        flush_(display_);
    }

private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*close_)(void*) = nullptr;
    int (*flush_)(void*) = nullptr;
    int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
    int (*button_)(void*, unsigned, int, unsigned long) = nullptr;
};

// The list's parent: records the row-move messages posted to it.
class MessageSink : public QWidget {
public:
    bool event(QEvent* event) override
    {
        // The type check makes the downcast valid. WParam carries the target row, and the event
        // still goes on to QWidget.
        if (event->type() == CAppMessageEvent::TypeOf(kAppMsgMoveRows))
            targets.push_back(static_cast<int>(static_cast<CAppMessageEvent*>(event)->WParam()));
        return QWidget::event(event);
    }
    // Targets in order of arrival. The test compares the whole vector, so a message posted twice
    // would fail it.
    std::vector<int> targets;
};

}  // namespace

class PlaylistDragTest : public QObject {
    Q_OBJECT
private slots:
    void DraggingSelectedRowsMovesThemWithNoRowLostOrDoubled_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("grab");
        QTest::addColumn<int>("dropRow");          // -1: below the last row
        QTest::addColumn<double>("dropFraction");  // of the row height
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("order");
        // The target is an insertion index counted before the rows are taken out: with five rows,
        // 5 means after the last one, not row 5.
        QTest::newRow("to the end")
            << QList<int>{0, 1} << 0 << -1 << 0.0 << 5 << QStringList{"r2", "r3", "r4", "r0", "r1"};
        QTest::newRow("to the top")
            << QList<int>{3, 4} << 3 << 0 << 0.2 << 0 << QStringList{"r3", "r4", "r0", "r1", "r2"};
        // 0.8 of row 4 lies in its lower half, so the index is 5. Rows 1 and 3 close up behind r4
        // and keep their order.
        QTest::newRow("split selection, below a row's middle")
            << QList<int>{1, 3} << 1 << 4 << 0.8 << 5 << QStringList{"r0", "r2", "r4", "r1", "r3"};
        // Index 3 means before r3. With r0 taken from above it, the row ends up at row 2.
        QTest::newRow("into the middle")
            << QList<int>{0} << 0 << 3 << 0.2 << 3 << QStringList{"r1", "r2", "r0", "r3", "r4"};
    }
    void DraggingSelectedRowsMovesThemWithNoRowLostOrDoubled()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("a real QDrag needs a window system (runs as app.PlaylistDragTest.xcb)");
        XPointer pointer;
        QVERIFY2(pointer.Ok(), "XTest is not available on this display");
        QFETCH(QList<int>, selected);
        QFETCH(int, grab);
        QFETCH(int, dropRow);
        QFETCH(double, dropFraction);
        QFETCH(int, target);
        QFETCH(QStringList, order);

        // Each file name carries its starting row, so the order can be read back later from titles
        // and paths alone.
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 5; ++i)
            files << WriteWav(dir.filePath(QStringLiteral("r%1.wav").arg(i)));
        MessageSink parent;
        parent.setGeometry(60, 60, 520, 400);
        // The list is declared after its parent and so destroyed first, which detaches it. The
        // other way round, the parent would delete a child that lives on the stack.
        CExListCtrl list(&parent);
        list.InsertColumn(0, u"", 60);
        list.InsertColumn(1, u"Artist", 110);
        list.InsertColumn(2, u"Title", 200);
        list.InsertColumn(3, u"Duration", 71);
        list.setGeometry(0, 0, 520, 400);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Declared after the list, so the toolkit goes away before the list it was given.
        ScopedToolkit tk(&list);
        QVERIFY(tk.Ok());
        QCOMPARE(TkAddFileList(ToU16(files)), std::int32_t(kTkOk));
        QTRY_COMPARE_WITH_TIMEOUT(list.GetItemCount(), 5, 20000);
        list.SetReorderEnabled(true);
        for (int row : selected)
            list.SetItemSelected(row, true);
        QSignalSpy moved(&list, &CExListCtrl::RowsMoved);
        // The signal only reports where the rows should go. This connection has the toolkit carry
        // out the move.
        connect(&list, &CExListCtrl::RowsMoved, &list, [](int to) { TkMoveSelectedTo(to); });

        const int h = list.rowHeight(0);
        const QPoint start =
            list.viewport()->mapToGlobal(QPoint(150, list.rowViewportPosition(grab) + h / 2));
        // Below the rows means three row heights past the bottom of row 4: with h = 20 and row 4
        // at 80, y is 160. For row 3 at fraction 0.2, y is 60 + 4 = 64, above that row's middle.
        const int endY = dropRow < 0 ? list.rowViewportPosition(4) + h + 3 * h
                                     : list.rowViewportPosition(dropRow) + int(h * dropFraction);
        const QPoint end = list.viewport()->mapToGlobal(QPoint(170, endY));
        // The pointer script: each step on its own timer tick, so the
        // drag's own event loop runs between them.
        std::vector<std::function<void()>> steps;
        steps.push_back([&] { pointer.MoveTo(start); });
        steps.push_back([&] { pointer.Button(true); });
        // The way is split so the drag sees moves in between and not one jump. Step 12 gives
        // exactly the end point, and p is captured by value because it differs in each step.
        for (int i = 1; i <= 12; ++i) {
            const QPoint p = start + (end - start) * i / 12;
            steps.push_back([&pointer, p] { pointer.MoveTo(p); });
        }
        // A one-pixel jog and back gives two real moves at the drop point before the button comes
        // up.
        steps.push_back([&] { pointer.MoveTo(end + QPoint(1, 0)); });
        steps.push_back([&] { pointer.MoveTo(end); });
        steps.push_back([&] { pointer.Button(false); });
        std::size_t next = 0;
        QTimer script;
        script.setInterval(40);
        // The index moves on before its step runs. There are 17 steps (2 + 12 + 2 + 1), and the
        // tick after the last one stops the timer.
        connect(&script, &QTimer::timeout, &script, [&] {
            if (next < steps.size())
                steps[next++]();
            else
                script.stop();
        });
        script.start();
        QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 30000);
        QCOMPARE(moved.first().first().toInt(), target);
        QTRY_COMPARE_WITH_TIMEOUT(parent.targets, std::vector<int>{target}, 10000);
        // The state checks below are valid only once the button release has been sent.
        QTRY_VERIFY_WITH_TIMEOUT(next >= steps.size(), 30000);
        QVERIFY(!list.IsDragging());
        QCOMPARE(list.DragTarget(), -1);

        QCOMPARE(list.GetItemCount(), 5);
        QStringList rows;
        // Keeping the part before the first dot makes "r3" of a title with or without its file
        // extension.
        for (int r = 0; r < 5; ++r)
            rows << QString::fromStdU16String(list.GetItemText(r, 2))
                        .section(QLatin1Char('.'), 0, 0);
        QCOMPARE(rows, order);
        // The track list below holds the same order.
        auto playlist = TkGetPlaylist();
        QVERIFY(playlist != nullptr);
        QStringList tracks;
        for (int r = 0; r < 5; ++r) {
            TrackInfo track;
            (*playlist)->GetTrack(r, track);
            tracks << QFileInfo(QString::fromStdU16String(track.path)).baseName();
        }
        QCOMPARE(tracks, order);
        // The moved rows stay selected, and only they, as one block.
        QList<int> selectedAfter;
        // The search starts after the given row, so -1 begins at row 0, and a negative result ends
        // the walk.
        for (int r = list.GetNextSelected(-1); r >= 0; r = list.GetNextSelected(r))
            selectedAfter << r;
        // The expected rows come from the order: for r2, r3, r4, r0, r1 with 0 and 1 selected,
        // they are rows 3 and 4.
        QList<int> movedRows;
        for (int r = 0; r < 5; ++r)
            if (selected.contains(order[r].mid(1).toInt()))
                movedRows << r;
        QCOMPARE(selectedAfter, movedRows);
        QTRY_COMPARE_WITH_TIMEOUT(list.selectionModel()->selection().size(), 1, 10000);
    }

    // Held on the last visible row, the list scrolls by itself; the drop
    // then lands below the scrolled-in rows.
    void HoldingNearTheBottomEdgeScrollsTheList()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("a real QDrag needs a window system (runs as app.PlaylistDragTest.xcb)");
        XPointer pointer;
        QVERIFY2(pointer.Ok(), "XTest is not available on this display");
        // No toolkit runs here and nothing answers RowsMoved, so the rows stay put and only the
        // reported target is tested.
        CExListCtrl list;
        list.InsertColumn(0, u"", 60);
        list.InsertColumn(1, u"Title", 200);
        for (int r = 0; r < 200; ++r)
            list.SetItemText(list.InsertItem(r, kImageNone), 1,
                             QString::number(r).toStdU16String());
        list.setGeometry(60, 60, 400, 240);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.SetReorderEnabled(true);
        list.SetItemSelected(0, true);
        QSignalSpy moved(&list, &CExListCtrl::RowsMoved);
        const int h = list.rowHeight(0);
        const QPoint start = list.viewport()->mapToGlobal(QPoint(120, h / 2));
        const int visible = list.viewport()->height() / h;
        // The middle of the last row that fits whole: a viewport 210 high with h = 20 shows 10
        // such rows, giving y = 190.
        const QPoint edge = list.viewport()->mapToGlobal(QPoint(130, (visible - 1) * h + h / 2));
        int phase = 0;
        QTimer script;
        script.setInterval(40);
        connect(&script, &QTimer::timeout, &script, [&] {
            switch (phase) {
                case 0:
                    pointer.MoveTo(start);
                    break;
                case 1:
                    pointer.Button(true);
                    break;
                case 2:
                    // Two moves of 12 pixels get the drag going before the pointer jumps to the
                    // edge.
                    pointer.MoveTo(start + QPoint(0, 12));
                    break;
                case 3:
                    pointer.MoveTo(start + QPoint(0, 24));
                    break;
                default:
                    // The parity of the phase shifts the pointer by one pixel on every tick, so
                    // moves keep arriving while it stays on the same row.
                    pointer.MoveTo(edge + QPoint(phase % 2, 0));
                    // Release once the list has scrolled a good way.
                    if (list.verticalScrollBar()->value() >= 20) {
                        pointer.Button(false);
                        script.stop();
                    }
            }
            ++phase;
        });
        script.start();
        QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 60000);
        QVERIFY(list.verticalScrollBar()->value() >= 20);
        // The pointer is over the visible rows, so the target cannot lie above the top one, which
        // is at least row 20 by now.
        QVERIFY(moved.first().first().toInt() >= 20);
        QCOMPARE(list.GetItemCount(), 200);
    }
};

VELMAR_APP_TEST(PlaylistDragTest);
#include "PlaylistDragTest.moc"
