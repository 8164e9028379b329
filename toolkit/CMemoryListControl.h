#pragma once

#include <array>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "toolkit/ListControl.h"

namespace velmar {

// A list control without a window: rows with an image, four texts and a
// selection, laid out as fixed-height rows for hit tests. The command-line
// player and the tests use it where the GUI has its list view.
class CMemoryListControl : public IListControl {
public:
    static constexpr std::int32_t kRowHeight = 20;
    static constexpr std::int32_t kColumns = 4;

    struct Row {
        std::int32_t image = 0;
        std::array<std::u16string, kColumns> texts;
        bool selected = false;
    };

    std::int32_t GetItemCount() override;
    std::int32_t GetItemImage(std::int32_t row) override;
    void SetItemImage(std::int32_t row, std::int32_t image) override;
    void RedrawItem(std::int32_t row) override;
    std::int32_t GetSelectedCount() override;
    std::int32_t GetNextSelected(std::int32_t after) override;
    ListPoint ClientToScreen(ListPoint client) override;
    std::int32_t InsertItem(std::int32_t row, std::int32_t image) override;
    void DeleteItem(std::int32_t row) override;
    void DeleteItems(std::span<const RowRun> runs) override;
    std::int32_t InsertItems(std::int32_t first, std::int32_t count, std::int32_t image) override;
    void DeleteAllItems() override;
    void SetItemText(std::int32_t row, std::int32_t column, std::u16string text) override;
    std::u16string GetItemText(std::int32_t row, std::int32_t column) override;
    void SetItemSelected(std::int32_t row, bool selected) override;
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

    // For tests and the console.
    std::vector<Row> Rows();
    void SetTopIndex(std::int32_t top);
    void SelectOnly(const std::set<int>& rows);
    std::vector<std::u16string> ColumnHeaders();
    std::vector<std::int32_t> ColumnWidths();
    std::vector<int> TakeRedraws();
    // Row-count changes since the last call: one per insertion or removal
    // call, single rows and runs alike.
    int TakeRowChanges();

private:
    bool Valid(std::int32_t row) const
    {
        return row >= 0 && static_cast<std::size_t>(row) < rows_.size();
    }
    // Moves rows begin .. end - 1 down to kept onwards (compaction step).
    void Keep(std::int64_t begin, std::int64_t end, std::size_t& kept);
    std::mutex mutex_;
    std::vector<Row> rows_;
    std::vector<std::u16string> headers_;
    std::vector<std::int32_t> widths_;
    std::vector<int> redraws_;
    int rowChanges_ = 0;
    std::int32_t top_ = 0;
    std::int32_t mark_ = -1;
};

}  // namespace velmar
