#pragma once

#include <QPixmap>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/playlist/CPlaylistModel.h"
#include "toolkit/ListControl.h"
#include "toolkit/PlaylistViewCtrl.h"

namespace velmar {

class CPlaylistRowDelegate;

// The playlist on the main face: a table view over CPlaylistModel with zebra
// rows, the playing/paused mark, "..." shortening, a minimum column width
// and a last column that fills the width, row reordering by dragging (the
// target goes to the parent as message 0x807B) and drops of files from file
// managers (FilesDropped; the view hands them to TkDropFiles, which asks
// GetDropPoint for the place). The image operations of IListControl may be
// called from any thread; everything else on the user-interface thread.
class CExListCtrl : public QTableView, public IListControl, public IPlaylistViewCtrl {
    Q_OBJECT
public:
    static constexpr int kAutoScrollMs = 25;
    static constexpr QColor EvenRowColour() { return QColor(255, 255, 255); }
    static constexpr QColor OddRowColour() { return QColor(224, 224, 224); }

    explicit CExListCtrl(QWidget* parent = nullptr);

    // Keys the list acts on wherever the focus is on the face: Up, Down,
    // Page Up/Down, Home and End (with or without Ctrl) and Delete.
    static bool IsListKey(const QKeyEvent& event);
    // True once when `event` is the key the list last declined (Up on the
    // first row): its parent then knows the list has seen it.
    bool Declined(const QKeyEvent* event)
    {
        const bool declined = event == declined_;
        declined_ = nullptr;
        return declined;
    }
    ~CExListCtrl() override;

    // IListControl
    std::int32_t GetItemCount() override;
    std::int32_t GetItemImage(std::int32_t row) override;
    void SetItemImage(std::int32_t row, std::int32_t image) override;
    void RedrawItem(std::int32_t row) override;
    std::int32_t GetSelectedCount() override;
    std::int32_t GetNextSelected(std::int32_t after) override;
    std::vector<std::int32_t> GetSelectedRows() override;
    ListPoint ClientToScreen(ListPoint client) override;
    std::int32_t InsertItem(std::int32_t row, std::int32_t image) override;
    void DeleteItem(std::int32_t row) override;
    void DeleteAllItems() override;
    void DeleteItems(std::span<const RowRun> runs) override;
    std::int32_t InsertItems(std::int32_t first, std::int32_t count, std::int32_t image) override;
    void SetItemText(std::int32_t row, std::int32_t column, std::u16string text) override;
    void SetItemTexts(std::int32_t first, std::span<RowTexts> rows) override;
    std::u16string GetItemText(std::int32_t row, std::int32_t column) override;
    void SetItemSelected(std::int32_t row, bool selected) override;
    void SelectItems(std::int32_t first, std::int32_t count) override;
    std::int32_t GetSelectionMark() override;
    void SetSelectionMark(std::int32_t row, bool focus) override;
    std::int32_t HitTest(ListPoint client, std::int32_t* rowTop, std::int32_t* rowHeight) override;
    std::int32_t GetTopIndex() override;
    void RedrawAll() override;
    void MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height) override;
    void DeleteAllColumns() override;
    void InsertColumn(std::int32_t column, const std::u16string& header,
                      std::int32_t width) override;
    void SetFullRowGrid() override;

    // IPlaylistViewCtrl
    void SetReorderEnabled(bool enabled) override;
    void SetMinColumnWidth(std::int32_t width) override;
    void SetDropEnabled(bool enabled) override;
    bool GetDropPoint(std::int32_t* point) override;

    // Column text alignment (the toolkit's columns are left-aligned unless set).
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    // The mark images (16 x 16); simple drawn marks until set.
    void SetMarkImages(const QPixmap& playing, const QPixmap& paused);
    // Where a row drag or a drop at this viewport point inserts.
    std::int32_t InsertionIndex(QPoint viewportPoint) const;
    // Widens narrow columns to the minimum and lets the last fill the width.
    void ApplyColumnWidths();
    // The same, once the events being handled now are done.
    void ScheduleColumnWidths();

    // What the main view talks to: the list control is both interfaces.
    IListControl* List() { return this; }
    IPlaylistViewCtrl* ViewCtrl() { return this; }
    // Repaints now (the model tells the view of every change itself).
    void Refresh() { viewport()->update(); }
    bool IsDragging() const { return dragging_; }
    // The row under a point of the viewport, -1 below the last row.
    int RowAt(QPoint viewportPoint) const { return rowAt(viewportPoint.y()); }

    std::int32_t DragTarget() const { return dragTarget_; }
    std::int32_t DropInsertionIndex() const { return dropIndex_; }
    bool ReorderEnabled() const { return reorder_; }
    bool DropEnabled() const { return dropEnabled_; }
    CPlaylistModel* Model() const { return model_; }

signals:
    // Files dropped from outside, in the order the drag gave them.
    void FilesDropped(const QStringList& paths);
    // A double click, on a row or (-1) below the last one.
    void itemDoubleClicked(int row);
    void contextRequested(QPoint viewportPoint);
    void deletePressed();
    // The user changed a column's width.
    void columnWidthsChanged();
    // A finished row drag (also posted to the parent as message 0x807B).
    void RowsMoved(int target);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class CPlaylistRowDelegate;
    bool IsOwnRowDrag(const QDropEvent* event) const;
    static bool HasAcceptablePath(const QList<QUrl>& urls);
    std::int32_t ReleaseTarget(QPoint viewportPoint) const;
    void SetIndicator(std::int32_t* slot, std::int32_t value);
    void UpdateAutoScroll(QPoint viewportPoint);
    void AutoScrollStep();
    void StopAutoScroll();
    void CompactSelection();
    // Home/End: the first or last row becomes the only selected one.
    void SelectEdgeRow(bool last);

    CPlaylistModel* model_;
    CPlaylistRowDelegate* delegate_;
    QTimer autoScroll_;
    int autoScrollUp_ = 0;  // 1 up, 0 down
    bool reorder_ = false;
    bool dragging_ = false;
    bool dropEnabled_ = false;
    bool fileDragShown_ = false;
    bool applyingWidths_ = false;
    bool widthsPending_ = false;
    bool compactPending_ = false;
    std::int32_t dragStart_ = -1;
    std::int32_t dragTarget_ = -1;
    std::int32_t dropIndex_ = -1;
    std::int32_t minWidth_ = 0;
    std::int32_t dropPoint_[2] = {-1, -1};
    QPixmap marks_[3];
    const QKeyEvent* declined_ = nullptr;  // compared only, never read
};

// The main view's playlist.
std::unique_ptr<CExListCtrl> MakePlaylistControl(QWidget* parent);

}  // namespace velmar
