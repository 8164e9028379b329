/*
 * Shows an in-memory playlist in a Qt table and copies the selection both ways. CMirroredPlaylist
 * applies a change to the base list and then calls changed, which queues one Refresh on the
 * widget's thread; Refresh has the model copy the list's rows and headers, then brings widths,
 * position and selection into line. A selection made in the table goes back through
 * CopySelectionToList. The syncing_ flag marks a running Refresh, so that its own edits are not
 * reported as the user's.
 */
#include "app/playlist/CPlaylistTableView.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <set>

#include "app/controls/PngResource.h"

namespace velmar {

void CMirroredPlaylist::SetItemImage(std::int32_t row, std::int32_t image)
{
    // The base call comes first throughout these overrides, so a refresh started by the callback
    // finds the new state in the list.
    CHeadlessPlaylist::SetItemImage(row, image);
    Changed();
}
void CMirroredPlaylist::RedrawItem(std::int32_t row)
{
    CHeadlessPlaylist::RedrawItem(row);
    Changed();
}
std::int32_t CMirroredPlaylist::InsertItem(std::int32_t row, std::int32_t image)
{
    const std::int32_t at = CHeadlessPlaylist::InsertItem(row, image);
    Changed();
    return at;
}
void CMirroredPlaylist::DeleteItem(std::int32_t row)
{
    CHeadlessPlaylist::DeleteItem(row);
    Changed();
}
void CMirroredPlaylist::DeleteAllItems()
{
    CHeadlessPlaylist::DeleteAllItems();
    Changed();
}
void CMirroredPlaylist::DeleteItems(std::span<const RowRun> runs)
{
    CHeadlessPlaylist::DeleteItems(runs);
    Changed();
}
std::int32_t CMirroredPlaylist::InsertItems(std::int32_t first, std::int32_t count,
                                            std::int32_t image)
{
    const std::int32_t at = CHeadlessPlaylist::InsertItems(first, count, image);
    Changed();
    return at;
}
void CMirroredPlaylist::SetItemText(std::int32_t row, std::int32_t column, std::u16string text)
{
    CHeadlessPlaylist::SetItemText(row, column, std::move(text));
    Changed();
}
void CMirroredPlaylist::SetItemSelected(std::int32_t row, bool selected)
{
    CHeadlessPlaylist::SetItemSelected(row, selected);
    Changed();
}
void CMirroredPlaylist::RedrawAll()
{
    CHeadlessPlaylist::RedrawAll();
    Changed();
}
void CMirroredPlaylist::MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width,
                                   std::int32_t height)
{
    CHeadlessPlaylist::MoveWindow(x, y, width, height);
    // The rectangle is just recorded here; the widget itself moves when Refresh reads it.
    geometry = {x, y, width, height};
    Changed();
}
void CMirroredPlaylist::InsertColumn(std::int32_t column, const std::u16string& header,
                                     std::int32_t width)
{
    CHeadlessPlaylist::InsertColumn(column, header, width);
    Changed();
}
ListPoint CMirroredPlaylist::ClientToScreen(ListPoint client)
{
    return toScreen ? toScreen(client) : client;
}

class CPlaylistTableView::Model : public QAbstractTableModel {
public:
    explicit Model(CMirroredPlaylist& list) : list_(list)
    {
        // The order is the lookup: a row's image value indexes marks_, so 1 picks the second
        // picture and 2 the third. data() shows nothing for 0, but the first entry must stay to
        // keep the others in place.
        for (int id : {316, 318, 317})
            marks_.push_back(LoadPngResource(id, 2.0, PngAlpha::Premultiplied));
    }
    void Reload()
    {
        // A reset makes the view drop its selection and current cell, so Refresh must select the
        // rows again afterwards. The copies keep painting independent of list changes made between
        // refreshes.
        beginResetModel();
        rows_ = list_.Rows();
        headers_ = list_.ColumnHeaders();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(headers_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
            index.column() >= CMemoryListControl::kColumns)
            return {};
        const auto& row = rows_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole)
            return QString::fromStdU16String(row.texts[static_cast<std::size_t>(index.column())]);
        if (role == Qt::DecorationRole && index.column() == 0 && row.image > 0 &&
            row.image < static_cast<int>(marks_.size()))
            return marks_[static_cast<std::size_t>(row.image)];
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= static_cast<int>(headers_.size()))
            return {};
        return QString::fromStdU16String(headers_[static_cast<std::size_t>(section)]);
    }
    const std::vector<CMemoryListControl::Row>& Rows() const { return rows_; }

private:
    CMirroredPlaylist& list_;
    std::vector<CMemoryListControl::Row> rows_;
    std::vector<std::u16string> headers_;
    std::vector<QImage> marks_;
};

CPlaylistTableView::CPlaylistTableView(QWidget* parent)
    : QTableView(parent), list_(std::make_unique<CMirroredPlaylist>())
{
    model_ = std::make_unique<Model>(*list_);
    setModel(model_.get());
    setObjectName(QStringLiteral("playlist"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(CMemoryListControl::kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    setIconSize(QSize(16, 16));
    // The list may call this from another thread, so it just queues work and touches no widget.
    list_->changed = [this] { ScheduleRefresh(); };
    list_->toScreen = [this](ListPoint p) {
        const QPoint s = viewport()->mapToGlobal(QPoint(p.x, p.y));
        return ListPoint{s.x(), s.y()};
    };
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](QPoint p) { emit contextRequested(viewport()->mapFrom(this, p)); });
    // Refresh also resizes sections; syncing_ keeps those out of the signal.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!syncing_)
            emit columnWidthsChanged();
    });
    Refresh();
}

CPlaylistTableView::~CPlaylistTableView()
{
    // Both callbacks capture this widget, so they are cleared before its members go.
    list_->changed = nullptr;
    list_->toScreen = nullptr;
}

void CPlaylistTableView::ScheduleRefresh()
{
    // exchange returns the earlier value, so a burst of changes posts a single call: of 100
    // changes before the event loop runs, the first queues Refresh and 99 return here.
    if (refreshPending_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { Refresh(); }, Qt::QueuedConnection);
}

void CPlaylistTableView::Refresh()
{
    // Cleared before the list is read, so a change arriving during the refresh queues another one
    // instead of being lost.
    refreshPending_ = false;
    syncing_ = true;
    // Selecting rows below would otherwise trigger CopySelectionToList; the connection is made
    // again at the end.
    disconnect(selectionModel(), nullptr, this, nullptr);
    const int oldColumns = model_->columnCount({});
    model_->Reload();
    const std::vector<std::int32_t> widths = list_->ColumnWidths();
    // Widths are applied once and again when the column count changes, so a width the user dragged
    // survives ordinary refreshes. While there are no columns, widthsApplied_ stays false and the
    // next refresh tries again.
    if (oldColumns != static_cast<int>(widths.size()) || !widthsApplied_) {
        for (std::size_t c = 0; c < widths.size(); ++c)
            setColumnWidth(static_cast<int>(c), widths[c]);
        widthsApplied_ = !widths.empty();
    }
    const QRect g = list_->geometry;
    // A default QRect is invalid, so the widget keeps its present place until MoveWindow has
    // recorded a non-empty one.
    if (g.isValid() && geometry() != g)
        setGeometry(g);
    QItemSelection selection;
    const auto& rows = model_->Rows();
    // Each range spans the full row, because selectedRows() reports a row only when all its
    // columns are selected. The ranges are gathered first and applied as one selection change.
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        if (rows[static_cast<std::size_t>(r)].selected)
            selection.select(model_->index(r, 0),
                             model_->index(r, std::max(0, model_->columnCount({}) - 1)));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { CopySelectionToList(); });
    syncing_ = false;
}

void CPlaylistTableView::CopySelectionToList()
{
    if (syncing_)
        return;
    std::set<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.insert(index.row());
    // SelectOnly does not report back, so the table keeps its own selection state.
    list_->SelectOnly(rows);
    // A model reset leaves no current cell, so the row is passed on only when there is one.
    const QModelIndex current = currentIndex();
    if (current.isValid())
        list_->SetSelectionMark(current.row(), true);
}

int CPlaylistTableView::RowAt(QPoint viewportPoint) const
{
    return rowAt(viewportPoint.y());
}

void CPlaylistTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    // A double click below the last row is reported too, with row -1.
    if (event->button() == Qt::LeftButton)
        emit itemDoubleClicked(RowAt(event->position().toPoint()));
}

void CPlaylistTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        emit deletePressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CPlaylistTableView::dragEnterEvent(QDragEnterEvent* event)
{
    // The base class is not called, so the model's own drop flags play no part.
    if (list_->DropEnabled() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CPlaylistTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (list_->DropEnabled() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CPlaylistTableView::dropEvent(QDropEvent* event)
{
    if (!list_->DropEnabled() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QStringList paths;
    // URLs that are not local files are left out; the drop is accepted even so, but one without
    // local files sends no signal.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty())
        emit filesDropped(paths);
}

std::unique_ptr<CPlaylistTableView> MakePlaylistControl(QWidget* parent)
{
    return std::make_unique<CPlaylistTableView>(parent);
}

}  // namespace velmar
