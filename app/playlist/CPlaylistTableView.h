#pragma once

#include <QAbstractTableModel>
#include <QRect>
#include <QTableView>
#include <atomic>
#include <functional>
#include <memory>

#include "app/playlist/CHeadlessPlaylist.h"

namespace velmar {

// The toolkit's in-memory list, telling its owner after every change. The image
// calls come from the player thread; the change callback must be thread-safe.
class CMirroredPlaylist : public CHeadlessPlaylist {
public:
    std::function<void()> changed;

    void SetItemImage(std::int32_t row, std::int32_t image) override;
    void RedrawItem(std::int32_t row) override;
    std::int32_t InsertItem(std::int32_t row, std::int32_t image) override;
    void DeleteItem(std::int32_t row) override;
    void DeleteAllItems() override;
    void DeleteItems(std::span<const RowRun> runs) override;
    std::int32_t InsertItems(std::int32_t first, std::int32_t count, std::int32_t image) override;
    void SetItemText(std::int32_t row, std::int32_t column, std::u16string text) override;
    void SetItemSelected(std::int32_t row, bool selected) override;
    void RedrawAll() override;
    void MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height) override;
    void InsertColumn(std::int32_t column, const std::u16string& header,
                      std::int32_t width) override;
    ListPoint ClientToScreen(ListPoint client) override;
    // Where the toolkit placed the list (GUI thread).
    QRect geometry;

    // Set on the GUI thread by the widget: maps list points to the screen.
    std::function<ListPoint(ListPoint)> toScreen;
    bool ReorderEnabled() const { return reorderOn_; }
    bool DropEnabled() const { return dropOn_; }
    void SetReorderEnabled(bool enabled) override
    {
        reorderOn_ = enabled;
        CHeadlessPlaylist::SetReorderEnabled(enabled);
    }
    void SetDropEnabled(bool enabled) override
    {
        dropOn_ = enabled;
        CHeadlessPlaylist::SetDropEnabled(enabled);
    }

private:
    void Changed()
    {
        if (changed)
            changed();
    }
    bool reorderOn_ = false;
    bool dropOn_ = false;
};

// A plain table over the in-memory list, until the playlist's own list control
// takes its place: shows the rows and marks, keeps the selection in step both
// ways, and reports double clicks, right clicks, Delete and column widths.
// GUI thread only (list changes from other threads arrive queued).
class CPlaylistTableView : public QTableView {
    Q_OBJECT
public:
    explicit CPlaylistTableView(QWidget* parent = nullptr);
    ~CPlaylistTableView() override;

    IListControl* List() { return list_.get(); }
    IPlaylistViewCtrl* ViewCtrl() { return list_.get(); }
    CMirroredPlaylist& Mirror() { return *list_; }
    // Items being dragged within the list (this table has no drag).
    bool IsDragging() const { return false; }
    // Brings the table up to date with the list now.
    void Refresh();
    // The row under a point of the viewport, -1 below the last row.
    int RowAt(QPoint viewportPoint) const;

signals:
    void itemDoubleClicked(int row);
    void contextRequested(QPoint viewportPoint);
    void deletePressed();
    void columnWidthsChanged();
    // Files dropped on the list while dropping is allowed.
    void filesDropped(const QStringList& paths);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Model;
    void ScheduleRefresh();
    void CopySelectionToList();

    std::unique_ptr<CMirroredPlaylist> list_;
    std::unique_ptr<Model> model_;
    std::atomic<bool> refreshPending_{false};
    bool syncing_ = false;
    bool widthsApplied_ = false;
};

// The one place that decides which list control the view gets.
std::unique_ptr<CPlaylistTableView> MakePlaylistControl(QWidget* parent);

}  // namespace velmar
