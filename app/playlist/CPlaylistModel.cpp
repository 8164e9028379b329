/*
 * Holds the playlist's cell texts, column headers and single row mark, and serves them to Qt's
 * views through the QAbstractTableModel calls. Row and column changes run between Qt's begin and
 * end calls, while changed texts and marks are reported with dataChanged. The row vector is
 * resized under mutex_, so another thread can ask for the count or the mark, but the lock is
 * released before a signal goes out: a view answering the signal calls rowCount or data, which
 * take the same non-recursive mutex. SetImage changes the mark silently; RefreshRow then has to be
 * called for the row to be repainted.
 */
#include "app/playlist/CPlaylistModel.h"

#include <QThread>
#include <algorithm>

#include "app/playlist/PathLists.h"

namespace velmar {

CPlaylistModel::CPlaylistModel(QObject* parent) : QAbstractTableModel(parent) {}

int CPlaylistModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

int CPlaylistModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant CPlaylistModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= kColumns)
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return row < rows_.size() ? ShownText(rows_[row][index.column()]) : QString();
        case kMarkRole:
            return index.column() == 0 ? Image(index.row()) : 0;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ColumnAlignment(index.column()));
        default:
            return {};
    }
}

QVariant CPlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(headers_.size()))
        return {};
    // The row-mark column has no name of its own.
    if (role == Qt::DisplayRole)
        return section == 0 && headers_[section].first.trimmed().isEmpty()
                   ? QStringLiteral("#")
                   : headers_[section].first;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(headers_[section].second | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags CPlaylistModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the view's root. Taking drops there and not on the rows lets a
    // drop land between rows but not on one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions CPlaylistModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

std::int32_t CPlaylistModel::Count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(rows_.size());
}

std::int32_t CPlaylistModel::Image(std::int32_t row) const
{
    std::lock_guard lock(mutex_);
    return row == markRow_ ? markImage_ : 0;
}

void CPlaylistModel::SetImage(std::int32_t row, std::int32_t image)
{
    std::lock_guard lock(mutex_);
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return;
    // Clearing works only on the row that holds the mark. With the mark on row 5, SetImage(3, 0)
    // leaves it there, so a late clear of the old row can't wipe the new mark.
    if (image == 0) {
        if (row == markRow_)
            markRow_ = -1;
    } else {
        // There is one mark, so this also takes it from the row that had it; that row needs its
        // own RefreshRow.
        markRow_ = row;
        markImage_ = image;
    }
}

void CPlaylistModel::RefreshRow(std::int32_t row)
{
    // Views must hear dataChanged on the model's thread, so a call from elsewhere is queued to it
    // and returns at once.
    if (QThread::currentThread() == thread())
        NotifyRow(row);
    else
        QMetaObject::invokeMethod(
            this, [this, row] { NotifyRow(row); }, Qt::QueuedConnection);
}

void CPlaylistModel::NotifyRow(int row)
{
    // A queued call may arrive after rows were removed, so the row is checked here. Without
    // headers there is no last column to build an index from.
    if (row < 0 || row >= rowCount() || headers_.empty())
        return;
    emit dataChanged(index(row, 0), index(row, static_cast<int>(headers_.size()) - 1));
}

std::int32_t CPlaylistModel::Insert(std::int32_t row, std::int32_t image)
{
    return InsertRun(row, 1, image);
}

std::int32_t CPlaylistModel::InsertRun(std::int32_t first, std::int32_t count, std::int32_t image)
{
    first = std::clamp(first, 0, Count());
    if (count <= 0)
        return first;
    // Qt wants the last row inclusive, and wants to hear before the vector grows: 3 rows at 2 are
    // announced as 2 to 4.
    beginInsertRows({}, first, first + count - 1);
    {
        std::lock_guard lock(mutex_);
        rows_.insert(rows_.begin() + first, static_cast<std::size_t>(count), Texts{});
        // The mark stays with its track: on row 4, it moves to 7 when 3 rows go in at 2. No mark
        // is -1, below any first, and stays -1.
        if (markRow_ >= first)
            markRow_ += count;
        if (image != 0) {
            // One mark: the last row of the run carries it.
            markRow_ = first + count - 1;
            markImage_ = image;
        }
    }
    endInsertRows();
    return first;
}

void CPlaylistModel::Remove(std::int32_t row)
{
    RemoveRun(row, 1);
}

void CPlaylistModel::RemoveRun(std::int32_t first, std::int32_t count)
{
    const std::int32_t rows = Count();
    if (first < 0 || count <= 0 || first >= rows)
        return;
    count = std::min(count, rows - first);
    beginRemoveRows({}, first, first + count - 1);
    {
        std::lock_guard lock(mutex_);
        rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
        // With 3 rows removed at 2, a mark on row 7 moves to 4, one on row 3 goes with its row,
        // and one on row 1 stays.
        if (markRow_ >= first + count)
            markRow_ -= count;
        else if (markRow_ >= first)
            markRow_ = -1;
    }
    endRemoveRows();
}

void CPlaylistModel::Clear()
{
    beginResetModel();
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
        rows_.shrink_to_fit();
        markRow_ = -1;
    }
    endResetModel();
}

void CPlaylistModel::SetText(std::int32_t row, int column, const QString& text)
{
    // Only this thread changes the rows, so their count is read without the lock.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || column < 0 ||
        column >= kColumns)
        return;
    rows_[static_cast<std::size_t>(row)][column] = text;
    // A text may be set before its column has a header: it is stored, but there is no cell to
    // report yet.
    if (column < static_cast<int>(headers_.size())) {
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

void CPlaylistModel::SetTextRun(std::int32_t first, std::vector<Texts> rows)
{
    if (first < 0 || static_cast<std::size_t>(first) >= rows_.size() || rows.empty())
        return;
    const std::size_t count = std::min(rows.size(), rows_.size() - static_cast<std::size_t>(first));
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 1; c < kColumns; ++c)
            rows_[static_cast<std::size_t>(first) + i][c] = std::move(rows[i][c]);
    const int last = static_cast<int>(headers_.size()) - 1;
    if (last >= 1)
        emit dataChanged(index(first, 1), index(first + static_cast<int>(count) - 1, last),
                         {Qt::DisplayRole});
}

QString CPlaylistModel::Text(std::int32_t row, int column) const
{
    if (row < 0 || row >= Count() || column < 0 || column >= kColumns)
        return {};
    return rows_[static_cast<std::size_t>(row)][column];
}

void CPlaylistModel::InsertHeader(int column, const QString& header)
{
    if (headers_.size() >= kColumns)
        return;
    column = std::clamp(column, 0, static_cast<int>(headers_.size()));
    beginInsertColumns({}, column, column);
    headers_.insert(headers_.begin() + column, {header, Qt::AlignLeft});
    endInsertColumns();
}

void CPlaylistModel::RemoveHeaders()
{
    if (headers_.empty())
        return;
    beginRemoveColumns({}, 0, static_cast<int>(headers_.size()) - 1);
    headers_.clear();
    endRemoveColumns();
}

void CPlaylistModel::SetAlignment(int column, Qt::Alignment alignment)
{
    if (column < 0 || column >= static_cast<int>(headers_.size()))
        return;
    headers_[column].second = alignment;
    emit headerDataChanged(Qt::Horizontal, column, column);
    // Without rows the range would end at row -1, so only the header is reported.
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

Qt::Alignment CPlaylistModel::ColumnAlignment(int column) const
{
    if (column < 0 || column >= static_cast<int>(headers_.size()))
        return Qt::AlignLeft;
    return headers_[column].second;
}

}  // namespace velmar
