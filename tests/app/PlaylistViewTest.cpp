// The playlist list control on the offscreen platform: drawing read back
// from rendered rows, column widths, keyboard selection, the insertion
// rule, and file drops handled by the real toolkit.
#include <QDir>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <atomic>
#include <thread>

#include "AppTestRegistry.h"
#include "AppTestSupport.h"
#include "ToolkitFixture.h"
#include "app/playlist/CExListCtrl.h"
#include "app/playlist/CPlaylistRowDelegate.h"

using namespace velmar;
using namespace velmar::test;

namespace {

// A list with the toolkit's four columns and `rows` rows, shown.
void SetUpList(CExListCtrl& list, int rows, int width = 520, int height = 300)
{
    // The four widths add up to 441, less than the default 520, so there is spare width for the
    // last column to take up.
    list.InsertColumn(0, u" ", 60);  // the toolkit's name of the mark column
    list.InsertColumn(1, u"Artist", 110);
    list.InsertColumn(2, u"Title", 200);
    list.InsertColumn(3, u"Duration", 71);
    // The 50 here is the minimum that the column width tests expect.
    list.SetMinColumnWidth(50);
    for (int r = 0; r < rows; ++r) {
        const std::int32_t row = list.InsertItem(r, kImageNone);
        // Both texts are short enough to fit their columns, and Duration stays empty, which leaves
        // column 3 as plain background for pixel checks.
        list.SetItemText(row, 1, u"A");
        list.SetItemText(row, 2, u"Title");
    }
    list.resize(width, height);
    list.show();
    // Grabs and cell rectangles are read right after this call, so the window has to be laid out
    // and exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
}

QColor PixelIn(CExListCtrl& list, int row, int column, int dx)
{
    // Samples the cell's middle line, dx pixels in from its right edge. The row must be scrolled
    // into view, because only the viewport is grabbed.
    const QImage image = list.viewport()->grab().toImage();
    const QRect cell = list.visualRect(list.model()->index(row, column));
    return image.pixelColor(cell.right() - dx, cell.center().y());
}

// The left- and rightmost columns of a cell holding a dark pixel, -1 when none.
std::pair<int, int> InkSpan(CExListCtrl& list, int row, int column)
{
    const QImage image = list.viewport()->grab().toImage();
    const QRect cell = list.visualRect(list.model()->index(row, column));
    int left = -1;
    int right = -1;
    // Scans column by column and leaves out the cell's top and bottom pixel lines. The results are
    // offsets from the cell's left edge: ink from 6 to 40 pixels in gives {6, 40}.
    for (int x = cell.left(); x <= cell.right(); ++x) {
        for (int y = cell.top() + 1; y < cell.bottom(); ++y) {
            // The zebra greys 255 and 224 both lie above this limit, so only dark text counts. One
            // dark pixel settles a column.
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0)
                    left = x - cell.left();
                right = x - cell.left();
                break;
            }
        }
    }
    return {left, right};
}

}  // namespace

// Drawing is judged from grabs of the viewport. Where an expected value depends on the platform's
// font, palette or frame, it is worked out from the same list, so the tests don't rest on one
// machine's sizes. Tests that need the toolkit create it after the list, so that it is torn down
// first.
class PlaylistViewTest : public QObject {
    Q_OBJECT
private slots:
    void ZebraAndHighlightColoursOfRenderedRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<int>("grey");
        QTest::newRow("even") << 0 << false << false << 255;
        QTest::newRow("odd") << 1 << false << false << 224;
        QTest::newRow("even-2") << 4 << false << false << 255;
        QTest::newRow("odd-3") << 3 << false << false << 224;
        // For selected rows the grey value is not used: the pixel is compared with the palette's
        // highlight colour.
        QTest::newRow("selected-odd") << 1 << true << true << 0;
        QTest::newRow("selected-even") << 2 << true << true << 0;
    }
    void ZebraAndHighlightColoursOfRenderedRows()
    {
        QFETCH(int, row);
        QFETCH(bool, selected);
        QFETCH(bool, highlight);
        QFETCH(int, grey);
        CExListCtrl list;
        SetUpList(list, 6);
        if (selected)
            list.SetItemSelected(row, true);
        // The focus moves elsewhere: the selection stays shown.
        list.clearFocus();
        // Column 3 holds no text, so this pixel shows the row's background.
        const QColor colour = PixelIn(list, row, 3, 3);
        // The Active colour group is expected although the list has lost the focus. A view drawing
        // with the Inactive group could show another colour here.
        if (highlight)
            QCOMPARE(colour, list.palette().color(QPalette::Active, QPalette::Highlight));
        else
            QCOMPARE(colour, QColor(grey, grey, grey));
    }

    void LongTitleEndsInDotsAndIsLeftAligned_data()
    {
        QTest::addColumn<Qt::Alignment>("alignment");
        QTest::newRow("centred") << Qt::Alignment(Qt::AlignHCenter);
        QTest::newRow("right") << Qt::Alignment(Qt::AlignRight);
        QTest::newRow("left") << Qt::Alignment(Qt::AlignLeft);
    }
    void LongTitleEndsInDotsAndIsLeftAligned()
    {
        QFETCH(Qt::Alignment, alignment);
        CExListCtrl list;
        SetUpList(list, 2);
        list.SetColumnAlignment(2, alignment);
        const auto* delegate = static_cast<CPlaylistRowDelegate*>(list.itemDelegate());
        // Passing a rectangle that starts at 0 makes the left edge of the result the text inset
        // itself. Doubling it below takes the right inset to be the same.
        const int inset = delegate->TextRect(QRect(0, 0, 100, 10), 2).left();
        QVERIFY(inset > 0);
        const int insets = 2 * inset;
        // Wide letters: pick a width where the shortened text leaves a gap
        // of at least 8 pixels, so centring or right alignment would show.
        const QString longTitle = QString(60, QLatin1Char('W'));
        const QFontMetrics metrics = list.fontMetrics();
        int width = 0;
        QString shown;
        // Takes the first width that both cuts the text and leaves the gap. With 94 pixels for
        // text, letters 11 wide and dots 9 wide, seven letters need 77 + 9 = 86 and leave 8, so
        // that width is taken.
        for (int w = 100; w < 300 && width == 0; ++w) {
            bool cut = false;
            const QString s = CPlaylistRowDelegate::Shorten(longTitle, metrics, w - insets, &cut);
            if (cut && (w - insets) - metrics.horizontalAdvance(s) >= 8) {
                width = w;
                shown = s;
            }
        }
        QVERIFY(width > 0);
        list.setColumnWidth(2, width);
        // Polled, because the list may still adjust column widths after the call.
        QTRY_COMPARE(list.columnWidth(2), width);
        list.SetItemText(0, 2, longTitle.toStdU16String());
        list.SetItemText(1, 2, u"ii");
        bool shortened = false;
        QCOMPARE(CPlaylistRowDelegate::Shorten(longTitle, metrics, width - insets, &shortened),
                 shown);
        QVERIFY(shortened);
        QVERIFY(shown.endsWith(QStringLiteral("...")));
        // Without its three dots the shown text must be a plain prefix of the title.
        QVERIFY(longTitle.startsWith(shown.chopped(3)));
        QVERIFY(metrics.horizontalAdvance(shown) <= width - insets);
        // One more character would not fit.
        QVERIFY(metrics.horizontalAdvance(longTitle.left(shown.size() - 2) +
                                          QStringLiteral("...")) > width - insets);
        const auto [left, right] = InkSpan(list, 0, 2);
        // A few pixels of tolerance allow for the space a glyph keeps at its side and for smoothed
        // edges.
        QVERIFY2(left >= inset - 1 && left <= inset + 2, qPrintable(QString::number(left)));
        QVERIFY(right <= width - inset + 1);
        // A short text keeps the column's alignment.
        const auto [shortLeft, shortRight] = InkSpan(list, 1, 2);
        // The column is at least 100 pixels wide, so a centred or right-aligned "ii" starts well
        // past 30, while a left-aligned one starts at the inset.
        if (alignment == Qt::AlignLeft)
            QVERIFY(shortLeft <= inset + 2);
        else
            QVERIFY2(shortLeft > 30, qPrintable(QString::number(shortLeft)));
        QVERIFY(shortRight > shortLeft);
    }

    // A cell's text starts where its header's label starts; the row-mark
    // column is named "#".
    void CellTextsLineUpWithTheirHeaders()
    {
        CExListCtrl list;
        SetUpList(list, 1);
        list.SetItemText(0, 1, u"Artist");
        list.SetItemText(0, 2, u"Title");
        // SetUpList names this column with a single space, so the "#" has to come from the control
        // itself.
        QCOMPARE(list.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("#"));
        QHeaderView* header = list.horizontalHeader();
        const QImage heads = header->viewport()->grab().toImage();
        for (int column : {1, 2}) {
            const int sectionLeft = header->sectionViewportPosition(column);
            int headLeft = -1;
            // The scan begins one pixel in and skips two pixel lines at the top and bottom, so
            // that border lines are not taken for text. The break leaves only the inner loop; the
            // outer one ends because headLeft is set.
            for (int x = sectionLeft + 1;
                 x < sectionLeft + header->sectionSize(column) && headLeft < 0; ++x)
                for (int y = 2; y < heads.height() - 2; ++y)
                    if (qGray(heads.pixel(x, y)) < 100) {
                        headLeft = x - sectionLeft;
                        break;
                    }
            const int cellLeft = InkSpan(list, 0, column).first;
            // The tests for > 0 also reject -1, which would mean that no text was found in the
            // header or the cell.
            QVERIFY2(headLeft > 0 && cellLeft > 0 && std::abs(headLeft - cellLeft) <= 1,
                     qPrintable(QStringLiteral("column %1: header text at %2, cell text at %3")
                                    .arg(column)
                                    .arg(headLeft)
                                    .arg(cellLeft)));
        }
    }

    // Only a cell cut short with "..." shows its whole text on hover.
    void ShortenedCellsShowTheirTextAsATooltip()
    {
        CExListCtrl list;
        SetUpList(list, 2);
        const QString longTitle = QString(80, QLatin1Char('W'));
        list.SetItemText(0, 2, longTitle.toStdU16String());
        // The help event is sent straight to the viewport, so no hover delay is involved. QToolTip
        // keeps one tip for the whole application, and the answer is read from there.
        const auto tipAt = [&](int row) {
            const QRect cell = list.visualRect(list.model()->index(row, 2));
            QHelpEvent help(QEvent::ToolTip, cell.center(),
                            list.viewport()->mapToGlobal(cell.center()));
            QCoreApplication::sendEvent(list.viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The short cell goes first: a tip left over from the long one could still be visible and
        // be taken for its own.
        QCOMPARE(tipAt(1), QString());
        QCOMPARE(tipAt(0), longTitle);
    }

    void FittingTextIsNotShortened()
    {
        // Starts as true, so the check below proves that Shorten clears the flag and doesn't just
        // leave it alone.
        bool shortened = true;
        const QFontMetrics metrics(QFont{});
        const QString text = QStringLiteral("Fits");
        QCOMPARE(CPlaylistRowDelegate::Shorten(text, metrics, 500, &shortened), text);
        QVERIFY(!shortened);
    }

    void NarrowColumnSnapsBackAndLastColumnFillsTheWidth_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("listWidth");
        QTest::newRow("artist to 10") << 1 << 10 << 520;
        QTest::newRow("first to 0") << 0 << 0 << 520;
        // 49 is one below the minimum and must still come back as 50.
        QTest::newRow("title to 49") << 2 << 49 << 400;
        // 60 + 110 + 700 is already wider than the list, so nothing is left over and the last
        // column falls to its minimum of 50.
        QTest::newRow("title wide") << 2 << 700 << 520;
    }
    void NarrowColumnSnapsBackAndLastColumnFillsTheWidth()
    {
        QFETCH(int, column);
        QFETCH(int, dragged);
        QFETCH(int, listWidth);
        CExListCtrl list;
        SetUpList(list, 3, listWidth);
        // resizeSection stands in for the user dragging a header edge. The snap back may follow
        // later, hence the polling.
        list.horizontalHeader()->resizeSection(column, dragged);
        QTRY_COMPARE(list.columnWidth(column), std::max(50, dragged));
        int others = 0;
        for (int c = 0; c < 3; ++c) {
            QVERIFY(list.columnWidth(c) >= 50);
            others += list.columnWidth(c);
        }
        // The last column gets what the others leave, but never less than 50. For the artist case
        // the others make 60 + 50 + 200 = 310, so a viewport 520 wide leaves 210.
        const int expectedLast = std::max(50, list.viewport()->width() - others);
        QCOMPARE(list.columnWidth(3), expectedLast);
        // The last column can end at the viewport's right edge only if its minimum fits beside the
        // others. Otherwise the columns run past it.
        if (others + 50 <= list.viewport()->width())
            QCOMPARE(list.columnViewportPosition(3) + list.columnWidth(3),
                     list.viewport()->width());
        // A wider window widens only the last column.
        list.resize(listWidth + 100, 300);
        // The sum of the others is the one taken before the resize, so this also fails if one of
        // them took part of the new width.
        QTRY_COMPARE(list.columnWidth(3), std::max(50, list.viewport()->width() - others));
    }

    void CtrlASelectsEveryRowAndTakesTheFocus()
    {
        QWidget other;
        CExListCtrl list;
        SetUpList(list, 40);
        list.SetItemSelected(3, true);
        QCOMPARE(list.GetSelectedCount(), 1);
        QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(list.GetSelectedCount(), 40);
        std::vector<int> rows;
        for (int r = list.GetNextSelected(-1); r >= 0; r = list.GetNextSelected(r))
            rows.push_back(r);
        QCOMPARE(static_cast<int>(rows.size()), 40);
        QCOMPARE(rows.front(), 0);
        QCOMPARE(rows.back(), 39);
        // A plain letter may reach the view's own keyboard search and change the selection, so
        // only an upper limit is checked.
        QTest::keyClick(&list, Qt::Key_A);  // without Ctrl: no select-all
        QVERIFY(list.GetSelectedCount() <= 40);
    }

    void RowsSelectedOneByOneBecomeOneRange()
    {
        CExListCtrl list;
        SetUpList(list, 300);
        for (int r = 10; r < 210; ++r)
            list.SetItemSelected(r, true);
        list.SetItemSelected(250, true);
        // Two hundred single selections first make many ranges. They are joined later, so the
        // count is polled until only 10 to 209 and 250 are left.
        QTRY_COMPARE(list.selectionModel()->selection().size(), 2);
        QCOMPARE(list.GetSelectedCount(), 201);
        QCOMPARE(list.GetNextSelected(-1), 10);
        QCOMPARE(list.GetNextSelected(209), 250);
        QCOMPARE(list.GetNextSelected(250), -1);
        // Taking row 100 out of the middle of a range must leave both sides selected, so the
        // search from 99 goes on to 101.
        list.SetItemSelected(100, false);
        QCOMPARE(list.GetSelectedCount(), 200);
        QCOMPARE(list.GetNextSelected(99), 101);
    }

    // A run selected at once adds to the selection, clamped to the rows, and
    // joins the ranges it touches.
    void RunOfRowsSelectedAtOnce_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selectedCount");
        QTest::addColumn<int>("firstSelected");
        QTest::addColumn<int>("ranges");
        // Row 5 is selected beforehand in each case. Here rows 6 to 15 touch it, which makes 11
        // rows in the single range 5 to 15.
        QTest::newRow("beside the selected row") << 6 << 10 << 11 << 5 << 1;
        QTest::newRow("apart from it") << 20 << 10 << 11 << 5 << 2;
        // Of rows 295 to 314 only 295 to 299 exist, so five rows join the one already selected.
        QTest::newRow("past the last row") << 295 << 20 << 6 << 5 << 2;
        // The part before row 0 is cut off and the run is not shifted: -5 to 2 leaves rows 0, 1
        // and 2, so four rows are selected in all.
        QTest::newRow("before the first row") << -5 << 8 << 4 << 0 << 2;
        QTest::newRow("nothing") << 40 << 0 << 1 << 5 << 1;
        // Rows 2 to 7 take in row 5, which must not be counted twice.
        QTest::newRow("over the selected row") << 2 << 6 << 6 << 2 << 1;
    }
    void RunOfRowsSelectedAtOnce()
    {
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(int, selectedCount);
        QFETCH(int, firstSelected);
        QFETCH(int, ranges);
        CExListCtrl list;
        SetUpList(list, 300);
        list.SetItemSelected(5, true);
        list.SelectItems(first, count);
        QCOMPARE(list.GetSelectedCount(), selectedCount);
        QCOMPARE(list.GetNextSelected(-1), firstSelected);
        // The rows in one call are the walk's, before the ranges are joined and after.
        const auto walk = [&list] {
            std::vector<std::int32_t> rows;
            for (int r = list.GetNextSelected(-1); r >= 0; r = list.GetNextSelected(r))
                rows.push_back(r);
            return rows;
        };
        // The joining of ranges is still pending here and done after the polling below, so both
        // calls must give the same rows whichever way the selection is stored.
        QCOMPARE(list.GetSelectedRows(), walk());
        QTRY_COMPARE(list.selectionModel()->selection().size(), ranges);
        QCOMPARE(list.GetSelectedRows(), walk());
        QCOMPARE(static_cast<int>(list.GetSelectedRows().size()), selectedCount);
    }

    // Texts of a run of rows are one change, and rows past the last are left out.
    void TextsOfARunAreOneChange()
    {
        CExListCtrl list;
        SetUpList(list, 10);
        std::vector<IListControl::RowTexts> texts;
        for (int i = 0; i < 5; ++i) {
            const std::u16string n = QString::number(i).toStdU16String();
            // The three texts go to columns 1, 2 and 3 in this order.
            texts.push_back({u"artist " + n, u"title " + n, n + u":00"});
        }
        // The spy is set up after SetUpList, so the changes made while filling the list are not
        // counted.
        QSignalSpy changed(list.Model(), &QAbstractItemModel::dataChanged);
        // Five texts from row 7 on in a list of ten: rows 7, 8 and 9 take the first three, and the
        // last two are dropped without adding rows.
        list.SetItemTexts(7, texts);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 7);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 9);
        for (int i = 0; i < 3; ++i) {
            const std::u16string n = QString::number(i).toStdU16String();
            QCOMPARE(list.GetItemText(7 + i, 1), std::u16string(u"artist " + n));
            QCOMPARE(list.GetItemText(7 + i, 2), std::u16string(u"title " + n));
            QCOMPARE(list.GetItemText(7 + i, 3), std::u16string(n + u":00"));
        }
        QCOMPARE(list.GetItemCount(), 10);
        QCOMPARE(list.GetItemText(6, 2), std::u16string(u"Title"));  // before the run: kept
    }

    void InsertionIndexRule_data()
    {
        QTest::addColumn<int>("scrollTo");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("fraction");  // of the row height; <0 below the rows
        QTest::addColumn<int>("expected");
        // The half of the row decides: with a height of 20, offset 4 in row 2 gives index 2, while
        // offset 10 already gives 3.
        QTest::newRow("top half") << 0 << 2 << 0.2 << 2;
        QTest::newRow("middle counts as below") << 0 << 2 << 0.5 << 3;
        QTest::newRow("bottom half") << 0 << 2 << 0.9 << 3;
        QTest::newRow("first row top") << 0 << 0 << 0.0 << 0;
        QTest::newRow("scrolled, first visible") << 5 << 5 << 0.1 << 5;
        QTest::newRow("below the last row") << 0 << -1 << 0.0 << 6;
    }
    void InsertionIndexRule()
    {
        QFETCH(int, scrollTo);
        QFETCH(int, row);
        QFETCH(double, fraction);
        QFETCH(int, expected);
        CExListCtrl list;
        // A scrolled case needs more rows than the window shows, or the scroll bar would have no
        // range to move in.
        const int rows = scrollTo > 0 ? 60 : 6;
        SetUpList(list, rows);
        // The scroll bar counts in rows, not pixels, as the check of the top index confirms.
        list.verticalScrollBar()->setValue(scrollTo);
        QCOMPARE(list.GetTopIndex(), scrollTo);
        QPoint p(100, 0);
        if (row < 0) {
            // Ten pixels under the last row's bottom edge, where the insertion index is the row
            // count but HitTest finds no row.
            p.setY(list.rowViewportPosition(rows - 1) + list.rowHeight(0) + 10);
        } else {
            p.setY(list.rowViewportPosition(row) + int(list.rowHeight(row) * fraction));
        }
        QCOMPARE(list.InsertionIndex(p), row < 0 ? rows : expected);
        std::int32_t top = -1;
        std::int32_t height = -1;
        QCOMPARE(list.HitTest({0, p.y()}, &top, &height), row < 0 ? -1 : row);
    }

    void MarkAndRowEditsFollowTheRows()
    {
        CExListCtrl list;
        SetUpList(list, 5);
        list.SetItemImage(2, kImagePlaying);
        QCOMPARE(list.GetItemImage(2), std::int32_t(kImagePlaying));
        // The mark belongs to its row, not to an index: a row inserted above moves it from 2 to 3,
        // and the deletion below brings it back.
        list.InsertItem(0, kImageNone);
        QCOMPARE(list.GetItemImage(3), std::int32_t(kImagePlaying));
        QCOMPARE(list.GetItemImage(2), std::int32_t(kImageNone));
        list.DeleteItem(0);
        QCOMPARE(list.GetItemImage(2), std::int32_t(kImagePlaying));
        list.SetItemImage(2, kImagePaused);
        QCOMPARE(list.GetItemImage(2), std::int32_t(kImagePaused));
        // The mark is drawn: a rendered pixel in the mark column is not the zebra colour.
        const QImage image = list.viewport()->grab().toImage();
        const QRect cell = list.visualRect(list.model()->index(2, 0));
        bool inked = false;
        // Row 2 is an even row with a white background, so one pixel of another colour on the
        // middle line shows the mark.
        for (int x = cell.left(); x <= cell.right() && !inked; ++x)
            inked = image.pixelColor(x, cell.center().y()) != QColor(255, 255, 255);
        QVERIFY(inked);
        // Deleting the marked row takes its mark along. The row that moves up into its place must
        // not inherit it.
        list.DeleteItem(2);
        for (int r = 0; r < list.GetItemCount(); ++r)
            QCOMPARE(list.GetItemImage(r), std::int32_t(kImageNone));
        // Rows outside the list are ignored.
        list.SetItemImage(99, kImagePlaying);
        list.SetItemImage(-1, kImagePlaying);
        QCOMPARE(list.GetItemImage(99), std::int32_t(kImageNone));
    }

    void RunsOfRowsAreOneModelChangeEach_data()
    {
        QTest::addColumn<QList<int>>("runs");  // first, count pairs
        QTest::addColumn<QStringList>("left");
        // The pairs name rows as numbered before any deletion: 1, 2 and 5, 1 mean rows 1, 2 and 5,
        // which leaves 0, 3, 4, 6 and 7.
        QTest::newRow("two runs") << QList<int>{1, 2, 5, 1} << QStringList{"0", "3", "4", "6", "7"};
        QTest::newRow("one row") << QList<int>{0, 1}
                                 << QStringList{"1", "2", "3", "4", "5", "6", "7"};
        // A run of 9 from row 6 is cut to the two rows that exist, and still counts as one
        // removal.
        QTest::newRow("past the end")
            << QList<int>{6, 9} << QStringList{"0", "1", "2", "3", "4", "5"};
        QTest::newRow("three runs") << QList<int>{0, 1, 2, 1, 4, 4} << QStringList{"1", "3"};
    }
    void RunsOfRowsAreOneModelChangeEach()
    {
        QFETCH(QList<int>, runs);
        QFETCH(QStringList, left);
        CExListCtrl list;
        SetUpList(list, 0);
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        // Returns the first inserted row. All eight rows must arrive in one rowsInserted signal.
        QCOMPARE(list.InsertItems(0, 8, kImageNone), 0);
        QCOMPARE(inserted.count(), 1);
        for (int r = 0; r < 8; ++r)
            list.SetItemText(r, 2, QString::number(r).toStdU16String());
        // The last row carries the mark, so every case shows either how far the mark moved up or
        // that it went.
        list.SetItemImage(7, kImagePlaying);
        std::vector<RowRun> rowRuns;
        for (int i = 0; i + 1 < runs.size(); i += 2)
            rowRuns.push_back({runs[i], runs[i + 1]});
        QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
        list.DeleteItems(rowRuns);
        QCOMPARE(removed.count(), static_cast<int>(rowRuns.size()));
        // Told last run first.
        for (int i = 1; i < removed.count(); ++i)
            QVERIFY(removed[i][1].toInt() < removed[i - 1][1].toInt());
        QStringList rows;
        for (int r = 0; r < list.GetItemCount(); ++r)
            rows << QString::fromStdU16String(list.GetItemText(r, 2));
        QCOMPARE(rows, left);
        // The mark stays with row "7" or goes with it.
        const int markAt = left.indexOf("7");
        for (int r = 0; r < list.GetItemCount(); ++r)
            QCOMPARE(list.GetItemImage(r), std::int32_t(r == markAt ? kImagePlaying : kImageNone));
    }

    // The toolkit's notification step sets marks from the player thread
    // while the user-interface thread edits rows.
    void MarksFromAnotherThreadWhileRowsChange()
    {
        CExListCtrl list;
        SetUpList(list, 50);
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        // Each pass clears the marks it finds and then sets one. The row count may change between
        // reading and using it, so this relies on the list ignoring rows that no longer exist.
        std::thread player([&] {
            while (!stop) {
                const std::int32_t rows = list.GetItemCount();
                for (std::int32_t r = 0; r < rows; ++r) {
                    if (list.GetItemImage(r) != kImageNone) {
                        list.SetItemImage(r, kImageNone);
                        list.RedrawItem(r);
                    }
                }
                // The check for zero rows keeps the remainder from dividing by zero. The growing
                // call count moves the mark through the list.
                const std::int32_t marked = rows > 0 ? calls % rows : 0;
                list.SetItemImage(marked, kImagePlaying);
                list.RedrawItem(marked);
                ++calls;
            }
        });
        // Each round adds three rows and removes 1 + 2, so the list is back at 50 rows every time
        // and the indexes used here stay in range.
        for (int round = 0; round < 300; ++round) {
            list.InsertItems(round % 40, 3, kImageNone);
            list.DeleteItem(round % 30);
            const RowRun runs[] = {{1, 1}, {5, 1}};
            list.DeleteItems(runs);
            // Lets painting and queued events run between the edits, mixed in with the calls from
            // the other thread.
            QCoreApplication::processEvents();
        }
        // Polling keeps the event loop running while the player thread gets through enough passes
        // for the overlap to mean something.
        QTRY_VERIFY(calls > 100);
        // The thread's loop ends only on this flag, so it must be set before the join.
        stop = true;
        player.join();
        QCoreApplication::processEvents();
        QCOMPARE(list.GetItemCount(), 50 + 300 * 3 - 300 * 3);
        int marks = 0;
        for (int r = 0; r < list.GetItemCount(); ++r)
            marks += list.GetItemImage(r) != kImageNone ? 1 : 0;
        // No mark at all is allowed too, since the marked row may have been deleted after it was
        // set.
        QVERIFY(marks <= 1);
    }

    void DropPointAndViewCtrl()
    {
        CExListCtrl list;
        // With no drop under way there is no point to report, and a null argument is accepted.
        QVERIFY(!list.GetDropPoint(nullptr));
        list.SetMinColumnWidth(-5);
        list.SetDropEnabled(true);
        QVERIFY(list.DropEnabled());
        list.SetDropEnabled(false);
        QVERIFY(!list.DropEnabled());
    }

    // Drops come from other programs, so they are synthesised here; the
    // toolkit behind them is the real one.
    void DropAcceptedOnlyWithAPlayableOrPlaylistPath_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("text only") << QStringList{"notes.txt"} << false;
        QTest::newRow("folder only") << QStringList{"folder"} << false;
        // The extension alone is not enough: the name looks playable, but no such file is created.
        QTest::newRow("missing only") << QStringList{"missing.wav"} << false;
        QTest::newRow("text and folder") << QStringList{"notes.txt", "folder"} << false;
        QTest::newRow("wav") << QStringList{"a.wav"} << true;
        // One acceptable path is enough, even behind others that would be refused alone.
        QTest::newRow("text then wav") << QStringList{"notes.txt", "folder", "a.wav"} << true;
        QTest::newRow("playlist") << QStringList{"list.ppl"} << true;
    }
    void DropAcceptedOnlyWithAPlayableOrPlaylistPath()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        WriteWav(dir.filePath("a.wav"));
        WriteFile(dir.filePath("notes.txt"), "just text\n");
        // Left empty on purpose: a playlist path has to be accepted without any entries inside.
        WriteFile(dir.filePath("list.ppl"), "");
        QDir(dir.path()).mkdir("folder");
        CExListCtrl list;
        SetUpList(list, 3);
        ScopedToolkit tk(&list);
        QVERIFY(tk.Ok());
        list.SetDropEnabled(true);
        QList<QUrl> urls;
        for (const QString& name : names)
            urls << QUrl::fromLocalFile(dir.filePath(name));
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        // Item views receive drag events through their viewport, so the event goes there and not
        // to the list itself.
        QCoreApplication::sendEvent(list.viewport(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QSignalSpy dropped(&list, &CExListCtrl::FilesDropped);
        // The drop is sent even after a refused enter event, which Qt itself would not do, so the
        // list must judge the paths again and stay silent.
        QDropEvent drop(QPointF(50, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &drop);
        QCOMPARE(dropped.count(), accepted ? 1 : 0);
        // With dropping turned off nothing is accepted.
        list.SetDropEnabled(false);
        // A new event is needed, because the earlier one keeps the answer it was given.
        QDragEnterEvent again(QPoint(50, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &again);
        QVERIFY(!again.isAccepted());
    }

    // A large drop with missing files, folders and text files among the
    // playable ones: the playable ones arrive, each refused path is reported
    // once, and nothing waits on the user.
    void LargeMixedDropAddsThePlayableAndReportsEachRefusedPathOnce()
    {
        QTemporaryDir dir;
        QStringList paths;
        QStringList refused;
        const QString wav = WriteWav(dir.filePath("good.wav"), 441);
        // The remainder by 4 gives 2500 paths of each kind: 2500 playable and 7500 refused.
        for (int i = 0; i < 10000; ++i) {
            // Padding to five digits, as in p00042, gives all bases the same length, so no
            // reported name can be part of another when they are counted in the joined text.
            const QString base =
                dir.filePath(QStringLiteral("p%1").arg(i, 5, 10, QLatin1Char('0')));
            switch (i % 4) {
                case 0:
                    QFile::copy(wav, base + ".wav");
                    paths << base + ".wav";
                    break;
                case 1:
                    paths << base + "-missing.wav";
                    refused << paths.back();
                    break;
                case 2:
                    QDir().mkpath(base + "-folder");
                    paths << base + "-folder";
                    refused << paths.back();
                    break;
                default:
                    WriteFile(base + ".txt", "text\n");
                    paths << base + ".txt";
                    refused << paths.back();
            }
        }
        CExListCtrl list;
        SetUpList(list, 0);
        ScopedToolkit tk(&list);
        QVERIFY(tk.Ok());
        // Called directly, without a drag. Only the start is checked here; the rows are then
        // waited for.
        QCOMPARE(TkDropFiles(ToU16(paths)), std::int32_t(kTkOk));
        QTRY_COMPARE_WITH_TIMEOUT(list.GetItemCount(), 2500, 120000);
        const QStringList errors = tk.Errors().Lines();
        const QString all = errors.join(QLatin1Char('\n'));
        for (const QString& path : refused) {
            const QString name = QFileInfo(path).fileName();
            // A count of 0 would be a path dropped silently, and 2 a path reported twice.
            QVERIFY2(all.count(name) == 1, qPrintable(name + " not reported exactly once"));
        }
        // Together with the check by name this rules out any further error line, such as one for a
        // playable file.
        QCOMPARE(errors.size(), refused.size());
    }

    void InsertionLineDrawnWhileFilesAreDraggedOver_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("index");
        // The row and fraction place the pointer, and the name tells where the line appears: 0.8
        // of row 1 is its lower half, so the line is at the top of row 2.
        QTest::newRow("top of row 2") << 1 << 0.8 << 2;
        QTest::newRow("top of row 0") << 0 << 0.1 << 0;
        // Index 4 is one past the last of the four rows. There is no row whose top could carry the
        // line, so it is drawn at the bottom of row 3.
        QTest::newRow("below the last row") << -1 << 0.0 << 4;
    }
    void InsertionLineDrawnWhileFilesAreDraggedOver()
    {
        QFETCH(int, row);
        QFETCH(double, fraction);
        QFETCH(int, index);
        QTemporaryDir dir;
        const QString wav = WriteWav(dir.filePath("a.wav"));
        CExListCtrl list;
        SetUpList(list, 4);
        ScopedToolkit tk(&list);
        QVERIFY(tk.Ok());
        list.SetDropEnabled(true);
        const int h = list.rowHeight(0);
        const int y = row < 0 ? list.rowViewportPosition(3) + h + 20
                              : list.rowViewportPosition(row) + int(h * fraction);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(wav)});
        QDragEnterEvent enter(QPoint(80, y), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(list.DropInsertionIndex(), index);
        const QImage image = list.viewport()->grab().toImage();
        const int lineRow = index < 4 ? index : 3;
        const QRect cell = list.visualRect(list.model()->index(lineRow, 3));
        const int lineY = index < 4 ? cell.top() : cell.bottom() - 1;
        // Column 3 is empty, so black this close to its right edge can only come from the line.
        QCOMPARE(image.pixelColor(cell.right() - 3, lineY), QColor(Qt::black));
        // The middle of the same cell must not be black, or a cell filled all over would pass as a
        // line.
        QVERIFY(image.pixelColor(cell.right() - 3, cell.center().y()) != QColor(Qt::black));
        // Leaving takes the line away.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(list.viewport(), &leave);
        // -1 means that no insertion point is shown. The second grab confirms that the row was
        // also repainted.
        QCOMPARE(list.DropInsertionIndex(), -1);
        const QImage after = list.viewport()->grab().toImage();
        QVERIFY(after.pixelColor(cell.right() - 3, lineY) != QColor(Qt::black));
    }

    void DroppedFilesGoToTheInsertionPointInNaturalOrder()
    {
        QTemporaryDir dir;
        QStringList first;
        for (const char* name : {"k1.wav", "k2.wav", "k3.wav", "k4.wav"})
            first << WriteWav(dir.filePath(name));
        QStringList dropped;
        // Given in an order that is neither natural nor alphabetical. Sorting as text would put
        // d10 before d2, while natural order gives d2, d9, d10.
        for (const char* name : {"d10.wav", "d9.wav", "d2.wav"})
            dropped << WriteWav(dir.filePath(name));
        CExListCtrl list;
        SetUpList(list, 0);
        ScopedToolkit tk(&list);
        QVERIFY(tk.Ok());
        list.SetDropEnabled(true);
        // The signal hands over only the paths, and the call takes no index, so the toolkit has to
        // learn the insertion point in another way.
        connect(&list, &CExListCtrl::FilesDropped, &list,
                [](const QStringList& paths) { TkDropFiles(ToU16(paths)); });
        QCOMPARE(TkAddFileList(ToU16(first)), std::int32_t(kTkOk));
        QTRY_COMPARE_WITH_TIMEOUT(list.GetItemCount(), 4, 20000);
        // The lower half of row 1: the files go in before row 2.
        const int y = list.rowViewportPosition(1) + list.rowHeight(1) * 3 / 4;
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : dropped)
            urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(80, y), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(list.DropInsertionIndex(), 2);
        QDropEvent drop(QPointF(80, y), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &drop);
        // The line must be gone as soon as the drop is handled, even if the new rows are still to
        // come.
        QCOMPARE(list.DropInsertionIndex(), -1);
        QTRY_COMPARE_WITH_TIMEOUT(list.GetItemCount(), 7, 20000);
        QStringList titles;
        for (int r = 0; r < 7; ++r)
            titles << QString::fromStdU16String(list.GetItemText(r, 2));
        const QStringList expected{"k1.wav",  "k2.wav", "d2.wav", "d9.wav",
                                   "d10.wav", "k3.wav", "k4.wav"};
        QCOMPARE(titles.size(), expected.size());
        for (int r = 0; r < 7; ++r)
            QVERIFY2(titles[r].startsWith(QString(expected[r]).chopped(4)),
                     qPrintable(titles.join(',')));
    }
};

VELMAR_APP_TEST(PlaylistViewTest);
#include "PlaylistViewTest.moc"
