#pragma once

#include <QStyledItemDelegate>

namespace velmar {

class CExListCtrl;

// Draws one cell of the playlist: zebra or highlight fill, the insertion
// line, the row mark and the cell text, shortened with "..." (and then
// left-aligned) when it does not fit. User-interface thread.
class CPlaylistRowDelegate : public QStyledItemDelegate {
public:
    explicit CPlaylistRowDelegate(CExListCtrl* list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Where a cell's text goes: as far in from the cell's edges as the
    // header's label is from its section's, so that texts line up with
    // their headers.
    QRect TextRect(const QRect& cell, int column) const;
    // A cell shortened with "..." shows its whole text as a tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The text as drawn in `width` pixels: unchanged when it fits, else cut
    // and ended with "...". Pure.
    static QString Shorten(const QString& text, const QFontMetrics& metrics, int width,
                           bool* shortened);

private:
    CExListCtrl* list_;
};

}  // namespace velmar
