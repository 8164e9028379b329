/*
 * Paints a playlist cell in layers: background, insertion line, row mark, then text, each over the
 * one before. Shorten decides what text fits a width, and both paint and helpEvent ask it, the
 * latter to learn whether a tooltip is needed. The drag and drop positions, the mark pixmaps and
 * the model are read from the list control when painting; nothing is kept here between calls.
 */
#include "app/playlist/CPlaylistRowDelegate.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "app/playlist/CExListCtrl.h"

namespace velmar {

namespace {
constexpr int kMaxShortenedUnits = 259;
constexpr int kMaxCellUnits = 519;
const QString kEllipsis = QStringLiteral("...");
}  // namespace

CPlaylistRowDelegate::CPlaylistRowDelegate(CExListCtrl* list)
    : QStyledItemDelegate(list), list_(list)
{
}

QString CPlaylistRowDelegate::Shorten(const QString& text, const QFontMetrics& metrics, int width,
                                      bool* shortened)
{
    *shortened = false;
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    *shortened = true;
    // The cut bounds the search below: at most 259 units of the text are tried, however long it
    // is.
    QString cut = text.left(kMaxShortenedUnits);
    // Binary search for the longest head that fits with the ellipsis.
    int lo = 0;
    int hi = static_cast<int>(cut.size());
    while (lo < hi) {
        // Rounding up keeps the search moving: with lo 3 and hi 4, mid is 4, while rounding down
        // would give 3 and could set lo to itself for ever. If no head fits, lo stays 0 and just
        // the ellipsis is left.
        const int mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(cut.left(mid) + kEllipsis) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return cut.left(lo) + kEllipsis;
}

QRect CPlaylistRowDelegate::TextRect(const QRect& cell, int column) const
{
    const QHeaderView* header = list_->horizontalHeader();
    const int inset =
        column == 0 ? 3 : header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return cell.adjusted(inset, 0, -inset, 0);
}

bool CPlaylistRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event == nullptr || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString full = index.data(Qt::DisplayRole).toString().left(kMaxCellUnits);
    bool shortened = false;
    if (!full.isEmpty())
        Shorten(full, option.fontMetrics, TextRect(option.rect, index.column()).width(),
                &shortened);
    // The else branch takes away a tooltip still showing from another cell.
    if (shortened)
        QToolTip::showText(event->globalPos(), full, view, option.rect);
    else
        QToolTip::hideText();
    return true;
}

void CPlaylistRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const int row = index.row();
    const int column = index.column();
    const QRect cell = option.rect;
    // The selection is always shown, with or without the focus.
    const bool highlighted = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = option.palette;
    // The view uses one painter for many cells, so font and pen are put back at the end.
    painter->save();
    painter->fillRect(cell, highlighted    ? palette.color(QPalette::Active, QPalette::Highlight)
                            : row % 2 == 0 ? CExListCtrl::EvenRowColour()
                                           : CExListCtrl::OddRowColour());

    // A position past the last row has no row to draw above, so the last row draws it at its
    // bottom edge: with 5 rows, position 5 is drawn by row 4. A negative position means no line.
    const int count = list_->model_->rowCount();
    for (const std::int32_t mark : {list_->dragTarget_, list_->dropIndex_}) {
        if (mark < 0)
            continue;
        if (mark == row)
            painter->fillRect(QRect(cell.left(), cell.top(), cell.width(), 2), Qt::black);
        else if (mark >= count && row == count - 1)
            painter->fillRect(QRect(cell.left(), cell.bottom() - 1, cell.width(), 2), Qt::black);
    }

    QRect text = TextRect(cell, column);
    const int image = index.data(CPlaylistModel::kMarkRole).toInt();
    if (image == 1 || image == 2) {
        const QPixmap& mark = list_->marks_[image];
        const int w = std::min(mark.width(), cell.width());
        // A mark that fits is centred: 12 pixels in a cell of 20 start 4 in. A wider one starts at
        // the left edge and loses its right part.
        const int x =
            mark.width() <= cell.width() ? cell.left() + (cell.width() - w) / 2 : cell.left();
        const int y = cell.top() + (cell.height() - mark.height()) / 2;
        painter->drawPixmap(QRect(x, y, w, mark.height()), mark, QRect(0, 0, w, mark.height()));
        text.setLeft(std::max(text.left(), x + w));
    }

    const QString full = index.data(Qt::DisplayRole).toString().left(kMaxCellUnits);
    if (!full.isEmpty()) {
        bool shortened = false;
        const QString shown = Shorten(full, option.fontMetrics, text.width(), &shortened);
        Qt::Alignment align = list_->model_->ColumnAlignment(column) & Qt::AlignHorizontal_Mask;
        // An alignment with no horizontal part masks to 0 and falls back to left.
        if (shortened || align == 0)
            align = Qt::AlignLeft;
        painter->setFont(option.font);
        painter->setPen(highlighted ? palette.color(QPalette::Active, QPalette::HighlightedText)
                                    : QColor(Qt::black));
        painter->drawText(text, static_cast<int>(align | Qt::AlignVCenter | Qt::TextDontClip),
                          shown);
    }
    painter->restore();
}

}  // namespace velmar
