/*
 * Shows the playlist as a table and turns mouse, key and drag events into signals, while the list
 * interface calls act on the model and the selection model. Changes to the rows go through the
 * model. Column widths and selection ranges are tidied in queued calls guarded by pending flags,
 * so a burst of changes costs one pass. A row drag begins in startDrag, whose exec call runs the
 * enter, move, leave and drop handlers before it returns; dragging_ ties them together. A file
 * drag from outside is vetted once on entry, and fileDragShown_ carries that answer to the later
 * move and drop handlers.
 */
#include "app/playlist/CExListCtrl.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "app/AppMessages.h"
#include "app/CAppMessageEvent.h"
#include "app/playlist/CPlaylistRowDelegate.h"
#include "app/playlist/PathLists.h"
#include "toolkit/Toolkit.h"

namespace velmar {

namespace {

// The data under this type is the address of the dragging list, written as a decimal number.
// IsOwnRowDrag compares it as text and never turns it back into a pointer.
const QString kRowsMime = QStringLiteral("application/x-velmar-playlist-rows");
// Paths are read with at most this many characters, as the shell hands them.
constexpr int kMaxDropPathUnits = 260;

QPixmap DrawMark(bool playing);

// The artwork's mark (PNG resource 318 playing, 317 paused) when the build
// has it, else a simple drawn one.
QPixmap MarkImage(bool playing)
{
    const QImage art(QStringLiteral(":/png/%1").arg(playing ? 318 : 317));
    if (!art.isNull())
        return QPixmap::fromImage(art.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return DrawMark(playing);
}

QPixmap DrawMark(bool playing)
{
    // On the 16 x 16 canvas the playing triangle spans x 4 to 13. The paused mark is two bars 3
    // wide, at x 4 to 7 and 9 to 12, which leaves a gap of 2 between them.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 120, 0));
    if (playing) {
        const QPointF tri[3] = {{4, 2}, {4, 14}, {13, 8}};
        p.drawPolygon(tri, 3);
    } else {
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
    }
    return pixmap;
}

}  // namespace

// The model and the delegate are children of this widget, so Qt deletes them with it and the
// destructor has nothing to free.
CExListCtrl::CExListCtrl(QWidget* parent)
    : QTableView(parent),
      model_(new CPlaylistModel(this)),
      delegate_(new CPlaylistRowDelegate(this))
{
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setShowGrid(true);
    setSortingEnabled(false);
    setAutoScroll(false);  // our own 25 ms auto-scroll runs during drags
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    verticalHeader()->hide();
    // Uniform rows: the view never asks the model for a row's size.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    // setColumnWidth raises sectionResized too, so this also runs for widths set by the list
    // itself. The flag must be read before ApplyColumnWidths, which raises and clears it on its
    // own. During our own changes that call returns early and no signal goes out; only other
    // resizes report columnWidthsChanged.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        const bool ours = applyingWidths_;
        ApplyColumnWidths();
        if (!ours)
            emit columnWidthsChanged();
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](QPoint p) { emit contextRequested(viewport()->mapFrom(this, p)); });
    // Slot 1 is the playing mark and slot 2 the paused one, the same slots SetMarkImages replaces.
    // Slot 0 is left as a null pixmap.
    marks_[1] = MarkImage(true);
    marks_[2] = MarkImage(false);
    autoScroll_.setInterval(kAutoScrollMs);
    // Single shot, because AutoScrollStep starts the timer again only while the scroll bar can
    // still move, so scrolling ends by itself at either end of the list.
    autoScroll_.setSingleShot(true);
    connect(&autoScroll_, &QTimer::timeout, this, [this] { AutoScrollStep(); });
}

CExListCtrl::~CExListCtrl() = default;

std::int32_t CExListCtrl::GetItemCount()
{
    return model_->Count();
}

std::int32_t CExListCtrl::GetItemImage(std::int32_t row)
{
    return model_->Image(row);
}

void CExListCtrl::SetItemImage(std::int32_t row, std::int32_t image)
{
    model_->SetImage(row, image);
}

void CExListCtrl::RedrawItem(std::int32_t row)
{
    model_->RefreshRow(row);
}

std::int32_t CExListCtrl::GetSelectedCount()
{
    // Rows selection gives whole-row ranges; merge them in case they touch.
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        spans.emplace_back(range.top(), range.bottom());
    std::sort(spans.begin(), spans.end());
    std::int32_t count = 0;
    // The last row already counted. With the ranges 2 to 5 and 4 to 7, the first adds 4 rows and
    // sets this to 5; the second then starts at 6 and adds 2, giving 6 rather than 8.
    int covered = -1;
    for (const auto& [top, bottom] : spans) {
        const int from = std::max(top, covered + 1);
        if (bottom >= from)
            count += bottom - from + 1;
        covered = std::max(covered, bottom);
    }
    return count;
}

// Returns the lowest selected row greater than `after`, or -1 when there is none; passing -1
// starts the walk. Selection ranges come in no fixed order, so every range is tried. With the
// ranges 8 to 9 and 2 to 4 and `after` 3, the candidates are 8 and 4, and 4 wins.
std::int32_t CExListCtrl::GetNextSelected(std::int32_t after)
{
    int best = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        const int candidate = std::max(range.top(), after + 1);
        if (candidate <= range.bottom() && (best < 0 || candidate < best))
            best = candidate;
    }
    return best;
}

// The rows come out ascending and without duplicates, by the same walk as GetSelectedCount, so the
// size of the result equals that count.
std::vector<std::int32_t> CExListCtrl::GetSelectedRows()
{
    // Whole-row ranges, merged where they touch or overlap.
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        spans.emplace_back(range.top(), range.bottom());
    std::sort(spans.begin(), spans.end());
    std::vector<std::int32_t> rows;
    int covered = -1;
    for (const auto& [top, bottom] : spans) {
        for (int row = std::max(top, covered + 1); row <= bottom; ++row)
            rows.push_back(row);
        covered = std::max(covered, bottom);
    }
    return rows;
}

// Client coordinates here are those of the viewport, not of the whole widget, whose origin also
// takes in the header and frame.
ListPoint CExListCtrl::ClientToScreen(ListPoint client)
{
    const QPoint global = viewport()->mapToGlobal(QPoint(client.x, client.y));
    return {global.x(), global.y()};
}

std::int32_t CExListCtrl::InsertItem(std::int32_t row, std::int32_t image)
{
    return model_->Insert(row, image);
}

void CExListCtrl::DeleteItem(std::int32_t row)
{
    model_->Remove(row);
}

void CExListCtrl::DeleteAllItems()
{
    model_->Clear();
}

// The runs must be ascending and must not overlap. For the runs 2 to 4 and 10 to 10, row 10 goes
// first; had 2 to 4 gone first, the old row 10 would by then be row 7.
void CExListCtrl::DeleteItems(std::span<const RowRun> runs)
{
    // Last run first, so the earlier runs' row numbers still hold.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        model_->RemoveRun(it->first, it->count);
}

std::int32_t CExListCtrl::InsertItems(std::int32_t first, std::int32_t count, std::int32_t image)
{
    return model_->InsertRun(first, count, image);
}

void CExListCtrl::SetItemText(std::int32_t row, std::int32_t column, std::u16string text)
{
    model_->SetText(row, column, QString::fromStdU16String(text));
}

// Each row brings three texts, which go after an empty first entry in the model's four-part
// record. The whole block reaches the model in one call instead of one call per cell.
void CExListCtrl::SetItemTexts(std::int32_t first, std::span<RowTexts> rows)
{
    std::vector<CPlaylistModel::Texts> texts;
    texts.reserve(rows.size());
    for (RowTexts& row : rows)
        texts.push_back({QString(), QString::fromStdU16String(row[0]),
                         QString::fromStdU16String(row[1]), QString::fromStdU16String(row[2])});
    model_->SetTextRun(first, std::move(texts));
}

std::u16string CExListCtrl::GetItemText(std::int32_t row, std::int32_t column)
{
    return model_->Text(row, column).toStdU16String();
}

// Rows outside the list are ignored, as is a call made while there are no columns, since no valid
// index exists then. The Rows flag widens the single index to the whole row.
void CExListCtrl::SetItemSelected(std::int32_t row, bool selected)
{
    if (row < 0 || row >= model_->Count() || model_->columnCount() == 0)
        return;
    selectionModel()->select(model_->index(row, 0), (selected ? QItemSelectionModel::Select
                                                              : QItemSelectionModel::Deselect) |
                                                        QItemSelectionModel::Rows);
    // Selecting many rows in a loop queues only one compaction, which runs once control is back in
    // the event loop. Deselecting queues none.
    if (selected && !compactPending_) {
        compactPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { CompactSelection(); }, Qt::QueuedConnection);
    }
}

void CExListCtrl::SelectItems(std::int32_t first, std::int32_t count)
{
    const int columns = model_->columnCount();
    // The request is cut to the rows that exist. For first -2 and count 5 in a long list, from is
    // 0 and to is 2, so rows 0 to 2 are selected. Without the Clear flag, rows selected earlier
    // stay selected.
    const std::int32_t from = std::max(first, 0);
    const std::int32_t to = std::min(first + count, model_->Count()) - 1;
    if (columns == 0 || to < from)
        return;
    selectionModel()->select(QItemSelection(model_->index(from, 0), model_->index(to, columns - 1)),
                             QItemSelectionModel::Select);
    if (!compactPending_) {
        compactPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { CompactSelection(); }, Qt::QueuedConnection);
    }
}

void CExListCtrl::CompactSelection()
{
    // Rows selected one by one leave one selection range each, and drawing
    // costs per range: neighbouring ranges are joined into one.
    compactPending_ = false;
    const QItemSelection selection = selectionModel()->selection();
    const int columns = model_->columnCount();
    if (selection.size() < 2 || columns == 0)
        return;
    std::vector<std::pair<int, int>> spans;
    spans.reserve(static_cast<std::size_t>(selection.size()));
    for (const QItemSelectionRange& range : selection)
        spans.emplace_back(range.top(), range.bottom());
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& span : spans) {
        // The + 1 joins ranges that merely touch: 3 to 3 and 4 to 4 become 3 to 4, while 3 to 3
        // and 5 to 5 stay apart. The max keeps the longer end when one range lies inside another.
        if (!merged.empty() && span.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    // An equal number of ranges means nothing was joined, so the selection is left alone rather
    // than set again.
    if (merged.size() == spans.size())
        return;
    QItemSelection joined;
    for (const auto& [top, bottom] : merged)
        joined.append(
            QItemSelectionRange(model_->index(top, 0), model_->index(bottom, columns - 1)));
    // The joined ranges cover exactly the rows selected before, so replacing the selection changes
    // how it is stored and not which rows are in it.
    selectionModel()->select(joined, QItemSelectionModel::ClearAndSelect);
}

std::int32_t CExListCtrl::GetSelectionMark()
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CExListCtrl::SetSelectionMark(std::int32_t row, bool focus)
{
    if (row < 0 || row >= model_->Count() || model_->columnCount() == 0)
        return;
    // NoUpdate moves the current row without touching which rows are selected.
    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
    if (focus)
        setFocus();
}

// Only the y coordinate counts, so a point beside the last column still hits its row. Either
// output pointer may be null, and neither output is written when the result is -1.
std::int32_t CExListCtrl::HitTest(ListPoint client, std::int32_t* rowTop, std::int32_t* height)
{
    const int row = rowAt(client.y);
    if (row < 0)
        return -1;
    if (rowTop != nullptr)
        *rowTop = rowViewportPosition(row);
    if (height != nullptr)
        *height = rowHeight(row);
    return row;
}

// Gives 0 for an empty list as well, so callers that must tell the two apart have to check the
// count.
std::int32_t CExListCtrl::GetTopIndex()
{
    const int row = rowAt(0);
    return row < 0 ? 0 : row;
}

void CExListCtrl::RedrawAll()
{
    viewport()->update();
}

void CExListCtrl::MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height)
{
    setGeometry(x, y, width, height);
}

void CExListCtrl::DeleteAllColumns()
{
    model_->RemoveHeaders();
}

void CExListCtrl::InsertColumn(std::int32_t column, const std::u16string& header,
                               std::int32_t width)
{
    if (model_->columnCount() >= CPlaylistModel::kColumns)
        return;
    column = std::clamp<std::int32_t>(column, 0, model_->columnCount());
    // Held up while the header and its width go in, so the resizes this causes neither spread the
    // widths half way through nor look like a change by the user. The fill is scheduled after the
    // flag is down, because ApplyColumnWidths does nothing while it is up.
    applyingWidths_ = true;
    model_->InsertHeader(column, QString::fromStdU16String(header));
    setColumnWidth(column, std::max(0, width));
    applyingWidths_ = false;
    ScheduleColumnWidths();
}

void CExListCtrl::SetColumnAlignment(int column, Qt::Alignment alignment)
{
    model_->SetAlignment(column, alignment);
}

void CExListCtrl::SetFullRowGrid()
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(true);
}

void CExListCtrl::SetMarkImages(const QPixmap& playing, const QPixmap& paused)
{
    marks_[1] = playing;
    marks_[2] = paused;
    viewport()->update();
}

void CExListCtrl::SetReorderEnabled(bool enabled)
{
    reorder_ = enabled;
}

// A negative width counts as 0, which means no minimum. The new value takes effect in the queued
// pass, not before this returns.
void CExListCtrl::SetMinColumnWidth(std::int32_t width)
{
    minWidth_ = std::max(0, width);
    ScheduleColumnWidths();
}

void CExListCtrl::SetDropEnabled(bool enabled)
{
    dropEnabled_ = enabled;
}

// Fills two integers with the viewport point of the last accepted file drop, or -1 and -1 before
// the first one. Row drags do not change it.
bool CExListCtrl::GetDropPoint(std::int32_t* point)
{
    if (point == nullptr)
        return false;
    point[0] = dropPoint_[0];
    point[1] = dropPoint_[1];
    return true;
}

void CExListCtrl::ScheduleColumnWidths()
{
    // Applied once the current changes are done, as on the next redraw, so
    // that a column inserted last does not inherit the fill of the one before.
    if (widthsPending_)
        return;
    widthsPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { ApplyColumnWidths(); }, Qt::QueuedConnection);
}

// Widens every column but the last to the minimum, then gives the last what remains. With a
// viewport of 400, a minimum of 50 and leading columns of 30 and 200, the first grows to 50 and
// the last gets 150. applyingWidths_ stops the sectionResized handler from re-entering here on
// each width set.
void CExListCtrl::ApplyColumnWidths()
{
    widthsPending_ = false;
    const int columns = model_->columnCount();
    if (applyingWidths_ || columns == 0)
        return;
    applyingWidths_ = true;
    int others = 0;
    for (int c = 0; c + 1 < columns; ++c) {
        if (minWidth_ > 0 && columnWidth(c) < minWidth_)
            setColumnWidth(c, minWidth_);
        others += columnWidth(c);
    }
    int last = viewport()->width() - others;
    // When the leading columns leave too little room, the last keeps the minimum and the table
    // becomes wider than the viewport. Leading columns of 380 in 400 would leave 20, which is
    // raised to a minimum of 50.
    if (last < minWidth_)
        last = minWidth_;
    if (columnWidth(columns - 1) != last)
        setColumnWidth(columns - 1, last);
    applyingWidths_ = false;
}

// Gives the row before which something would be inserted, from 0 to the row count; below the last
// row it is the count. With row 3 at y 60 and a height of 20, y 69 gives 3 and y 70 gives 4.
std::int32_t CExListCtrl::InsertionIndex(QPoint p) const
{
    const int row = rowAt(p.y());
    if (row < 0)
        return model_->Count();
    // A point above the viewport can fall on a row that is scrolled out of view; the result is
    // then held at the first visible row.
    const int top = std::max(0, rowAt(0));
    if (row < top)
        return top;
    const int y0 = rowViewportPosition(row);
    return p.y() >= y0 + rowHeight(row) / 2 ? row + 1 : row;
}

// Used when a row drag is released. The exact middle of a row still belongs to its upper half
// here: with row 3 at y 60 and a height of 20, y 70 gives 3 and y 71 gives 4. Points past either
// end are measured against the first or last row, and an empty list gives 0.
std::int32_t CExListCtrl::ReleaseTarget(QPoint p) const
{
    const int count = model_->Count();
    if (count == 0)
        return 0;
    int row = rowAt(p.y());
    if (row < 0)
        row = p.y() < 0 ? 0 : count - 1;
    const int y0 = rowViewportPosition(row);
    return p.y() > y0 + rowHeight(row) / 2 ? row + 1 : row;
}

// The slot is dragTarget_ or dropIndex_, with -1 for no indicator. Drag moves come far more often
// than the target changes, so the viewport is repainted only when the value differs.
void CExListCtrl::SetIndicator(std::int32_t* slot, std::int32_t value)
{
    if (*slot == value)
        return;
    *slot = value;
    viewport()->update();
}

// Ctrl, Shift and the keypad flag are masked out first, so any modifier left, such as Alt, rejects
// the key. Delete is stricter: it counts only without Ctrl and Shift.
bool CExListCtrl::IsListKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier | Qt::ShiftModifier);
    if (mods != Qt::NoModifier)
        return false;
    switch (event.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        case Qt::Key_Delete:
            return (event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == 0;
        default:
            return false;
    }
}

void CExListCtrl::SelectEdgeRow(bool last)
{
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const QModelIndex target = model_->index(last ? rows - 1 : 0, 0);
    selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

void CExListCtrl::keyPressEvent(QKeyEvent* event)
{
    // A table's Home and End move between columns; here they mean rows.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) &&
        (event->modifiers() & Qt::ShiftModifier) == 0) {
        SelectEdgeRow(event->key() == Qt::Key_End);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        emit deletePressed();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier) != 0) {
        selectAll();
        setFocus();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
    // Qt passes an ignored key on to the parent as the same event object, so its address is enough
    // for Declined to recognise it there. The pointer outlives the event and must not be
    // dereferenced.
    declined_ = event->isAccepted() ? nullptr : event;
}

void CExListCtrl::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    ScheduleColumnWidths();
}

bool CExListCtrl::viewportEvent(QEvent* event)
{
    // The viewport's width changes after the view's own resize (scroll bars).
    if (event->type() == QEvent::Resize)
        ScheduleColumnWidths();
    return QTableView::viewportEvent(event);
}

void CExListCtrl::mousePressEvent(QMouseEvent* event)
{
    // A right click does not disturb a running row drag.
    if (dragging_ && event->button() == Qt::RightButton)
        return;
    QTableView::mousePressEvent(event);
}

void CExListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit itemDoubleClicked(RowAt(event->position().toPoint()));
}

// The control has two possible owners, the returned pointer and the Qt parent. The pointer must be
// reset or released before the parent deletes its children.
std::unique_ptr<CExListCtrl> MakePlaylistControl(QWidget* parent)
{
    return std::make_unique<CExListCtrl>(parent);
}

// Does nothing when reordering is off, a drag is already running or no row is selected.
void CExListCtrl::startDrag(Qt::DropActions)
{
    if (!reorder_ || dragging_ || GetSelectedCount() == 0)
        return;
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    dragStart_ = rowAt(at.y());
    dragTarget_ = dragStart_;
    dragging_ = true;
    viewport()->update();
    auto* mime = new QMimeData;
    mime->setData(kRowsMime, QByteArray::number(reinterpret_cast<quintptr>(this)));
    QDrag drag(this);
    drag.setMimeData(mime);
    // Blocks until the drag ends, and this widget's own drag handlers run meanwhile. dragging_
    // therefore has to be set before the call, or dragEnterEvent would refuse the rows.
    drag.exec(Qt::MoveAction, Qt::MoveAction);
    // Whatever ended the drag (a drop elsewhere, Escape), the row drag is over.
    dragging_ = false;
    dragStart_ = -1;
    SetIndicator(&dragTarget_, -1);
    StopAutoScroll();
}

// The source is known only for drags from this same process, and the format and address checks
// then tell this list's row drag from other data.
bool CExListCtrl::IsOwnRowDrag(const QDropEvent* event) const
{
    return event->source() == this && event->mimeData()->hasFormat(kRowsMime) &&
           event->mimeData()->data(kRowsMime) ==
               QByteArray::number(reinterpret_cast<quintptr>(this));
}

// One usable file is enough to accept the whole drag. Directories, overlong paths and URLs that
// are not local do not count towards it.
bool CExListCtrl::HasAcceptablePath(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = DroppedPath(url);
        if (path.size() > kMaxDropPathUnits)
            continue;
        const std::u16string p = path.toStdU16String();
        if (IsFile(path) && (TkIsSupportedFile(p) != 0 || TkIsPlaylistFile(p) != 0))
            return true;
    }
    return false;
}

void CExListCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    if (IsOwnRowDrag(event)) {
        if (!dragging_) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        dragMoveEvent(event);
        return;
    }
    if (!dropEnabled_ || !event->mimeData()->hasUrls() ||
        !HasAcceptablePath(event->mimeData()->urls())) {
        event->ignore();
        return;
    }
    // Set only after the files were checked, so dragMoveEvent can rely on it without touching the
    // disk on each mouse move.
    fileDragShown_ = true;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    dragMoveEvent(event);
}

void CExListCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (IsOwnRowDrag(event) && dragging_) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        UpdateAutoScroll(at);
        // Above the viewport with no row under the pointer, the indicator keeps its last place.
        if (rowAt(at.y()) >= 0 || at.y() > 0)
            SetIndicator(&dragTarget_, InsertionIndex(at));
        return;
    }
    if (!fileDragShown_) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // A file drag scrolls the list only when reordering is enabled too; its insertion mark is
    // shown either way.
    if (reorder_)
        UpdateAutoScroll(at);
    SetIndicator(&dropIndex_, InsertionIndex(at));
}

// A row drag that leaves only loses its indicator. dragging_ stays set, so the rows can be brought
// back in and dropped; startDrag clears it when exec returns. A file drag is forgotten and is
// checked again on re-entry.
void CExListCtrl::dragLeaveEvent(QDragLeaveEvent* event)
{
    StopAutoScroll();
    fileDragShown_ = false;
    SetIndicator(&dropIndex_, -1);
    if (dragging_)
        SetIndicator(&dragTarget_, -1);
    event->accept();
}

void CExListCtrl::dropEvent(QDropEvent* event)
{
    StopAutoScroll();
    const QPoint at = event->position().toPoint();
    if (IsOwnRowDrag(event) && dragging_) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        const std::int32_t target = ReleaseTarget(at);
        // The drag state is cleared before anyone is told, so a slot on RowsMoved already sees the
        // drag as over. The parent's copy is posted and arrives later, from the event loop.
        dragging_ = false;
        dragStart_ = -1;
        SetIndicator(&dragTarget_, -1);
        if (QWidget* parent = parentWidget())
            QCoreApplication::postEvent(parent, new CAppMessageEvent(kAppMsgMoveRows, target, 0));
        emit RowsMoved(target);
        return;
    }
    // Kept before the flag is cleared, since the check below still needs to know whether this drag
    // was accepted on entry.
    const bool wasShown = fileDragShown_;
    fileDragShown_ = false;
    SetIndicator(&dropIndex_, -1);
    if (!wasShown || !dropEnabled_ || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << DroppedPath(url).left(kMaxDropPathUnits);
    }
    // Stored before FilesDropped goes out, because its receivers may ask GetDropPoint while
    // handling the signal.
    dropPoint_[0] = at.x();
    dropPoint_[1] = at.y();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit FilesDropped(paths);
}

void CExListCtrl::UpdateAutoScroll(QPoint p)
{
    const int count = model_->Count();
    const int rowH = verticalHeader()->defaultSectionSize();
    // Counts fully visible rows: a height of 210 with rows of 20 gives 10. With top row 5,
    // lastFull below is 14, so the pointer on row 14 or lower scrolls down and on row 5 scrolls
    // up. A list that fits entirely does not scroll.
    const int visible = rowH > 0 ? viewport()->height() / rowH : 0;
    if (count <= visible || rowH <= 0) {
        StopAutoScroll();
        return;
    }
    const int top = GetTopIndex();
    const int row = rowAt(p.y());
    const int lastFull = top + visible - 1;
    QScrollBar* bar = verticalScrollBar();
    if (row == top && top > 0 && p.y() >= 0) {
        autoScrollUp_ = 1;
    } else if ((row >= lastFull || (row < 0 && p.y() > 0)) && bar->value() < bar->maximum()) {
        autoScrollUp_ = 0;
    } else {
        StopAutoScroll();
        return;
    }
    // Starting a running timer would begin its interval again, so a steady stream of mouse moves
    // could hold the next step off.
    if (!autoScroll_.isActive())
        autoScroll_.start();
}

void CExListCtrl::AutoScrollStep()
{
    QScrollBar* bar = verticalScrollBar();
    // The view scrolls per item, so one unit of the bar is one row.
    bar->setValue(bar->value() + (autoScrollUp_ == 1 ? -1 : 1));
    viewport()->update();
    const bool more =
        autoScrollUp_ == 1 ? bar->value() > bar->minimum() : bar->value() < bar->maximum();
    if (more)
        autoScroll_.start();
}

void CExListCtrl::StopAutoScroll()
{
    autoScroll_.stop();
}

}  // namespace velmar
