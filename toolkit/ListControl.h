#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "toolkit/RowRuns.h"

namespace velmar {

struct ListPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// List-row images.
enum ListImage : std::int32_t {
    kImageNone = 0,
    kImagePlaying = 1,
    kImagePaused = 2,
};

// The playlist's list-control window as the toolkit drives it. Rows are the
// track list's tracks at the same indices. The notification step calls the
// image operations from the player thread, so an implementation must take
// them from any thread (the GUI forwards them to its own thread).
class IListControl {
public:
    virtual ~IListControl() = default;
    virtual std::int32_t GetItemCount() = 0;
    virtual std::int32_t GetItemImage(std::int32_t row) = 0;
    // Rows outside the list are ignored.
    virtual void SetItemImage(std::int32_t row, std::int32_t image) = 0;
    virtual void RedrawItem(std::int32_t row) = 0;
    virtual std::int32_t GetSelectedCount() = 0;
    // The next selected row after the given one (-1: from the start); -1 when none.
    virtual std::int32_t GetNextSelected(std::int32_t after) = 0;
    virtual ListPoint ClientToScreen(ListPoint client) = 0;

    // Row editing, on the user-interface thread only, never under the track
    // list's lock (an implementation may take its own lock inside, as the
    // innermost one). InsertItem clamps the row into 0 .. count and answers
    // where it went.
    virtual std::int32_t InsertItem(std::int32_t row, std::int32_t image) = 0;
    virtual void DeleteItem(std::int32_t row) = 0;
    // Rows removed and inserted by runs (RowRunsOf makes them from selected
    // rows). DeleteItems takes runs in ascending order, not overlapping, with
    // the row numbers from before the call; it removes them as if from the
    // last run to the first, and a view hears of it once per run, last run
    // first (a model: one begin/end of row removal each). Parts of runs past
    // the rows are ignored. Removing rows before the selection mark moves the
    // mark with its row; removing the marked row clears it.
    virtual void DeleteItems(std::span<const RowRun> runs) = 0;
    // `count` new rows at first (clamped into 0 .. count of rows) as one
    // change, with the image, empty texts and no selection; answers where
    // the run went. Nothing happens for count <= 0.
    virtual std::int32_t InsertItems(std::int32_t first, std::int32_t count,
                                     std::int32_t image) = 0;
    virtual void DeleteAllItems() = 0;
    // The text is taken by value so that a caller can hand its own over.
    virtual void SetItemText(std::int32_t row, std::int32_t column, std::u16string text) = 0;
    // Columns 1 to 3 (artist, title, duration) of the rows from first on, as
    // one change (a model: one change signal for the run, not one per cell);
    // the texts are taken over. Rows past the last are ignored.
    using RowTexts = std::array<std::u16string, 3>;
    virtual void SetItemTexts(std::int32_t first, std::span<RowTexts> rows)
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (int c = 0; c < 3; ++c)
                SetItemText(first + static_cast<std::int32_t>(i), c + 1, std::move(rows[i][c]));
    }
    virtual std::u16string GetItemText(std::int32_t row, std::int32_t column) = 0;
    virtual void SetItemSelected(std::int32_t row, bool selected) = 0;
    // Every selected row, ascending: the walk of GetNextSelected in one
    // call (a view with selection ranges goes over them once, not per row).
    virtual std::vector<std::int32_t> GetSelectedRows()
    {
        std::vector<std::int32_t> rows;
        for (std::int32_t row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row))
            rows.push_back(row);
        return rows;
    }
    // Adds `count` rows from first to the selection as one change (a view
    // with selection ranges: one range, not one per row); parts past the
    // rows are ignored.
    virtual void SelectItems(std::int32_t first, std::int32_t count)
    {
        for (std::int32_t row = std::max(first, 0); row < first + count; ++row)
            SetItemSelected(row, true);
    }
    // The selection mark: the row that keyboard selection extends from.
    virtual std::int32_t GetSelectionMark() = 0;
    virtual void SetSelectionMark(std::int32_t row, bool focus) = 0;
    // The row under a client point, -1 for none; rowTop and rowHeight describe that row.
    virtual std::int32_t HitTest(ListPoint client, std::int32_t* rowTop,
                                 std::int32_t* rowHeight) = 0;
    virtual std::int32_t GetTopIndex() = 0;
    virtual void RedrawAll() = 0;

    // The view's geometry and columns, for setting the list up.
    virtual void MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height) = 0;
    virtual void DeleteAllColumns() = 0;
    virtual void InsertColumn(std::int32_t column, const std::u16string& header,
                              std::int32_t width) = 0;
    // Full-row selection and grid lines.
    virtual void SetFullRowGrid() = 0;
};

}  // namespace velmar
