/*
 * Keeps the list's rows, headers, widths, top row and selection mark in plain vectors and
 * integers, so list operations work with no window behind them. The methods that touch this state
 * hold one non-recursive mutex for their whole body, so they must not call each other; shared work
 * sits in Valid and Keep, which expect the lock to be held already. Insertions and removals shift
 * the mark so that it stays on the same row. Redraw requests and row changes are only recorded,
 * until a Take call hands them over and starts the record afresh.
 */
#include "toolkit/CMemoryListControl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace velmar {

std::int32_t CMemoryListControl::GetItemCount()
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(rows_.size());
}

// A row out of range gives 0, the same value as a new Row's default image, so the answer alone
// does not show that the row exists.
std::int32_t CMemoryListControl::GetItemImage(std::int32_t row)
{
    std::lock_guard lock(mutex_);
    return Valid(row) ? rows_[static_cast<std::size_t>(row)].image : 0;
}

void CMemoryListControl::SetItemImage(std::int32_t row, std::int32_t image)
{
    std::lock_guard lock(mutex_);
    if (Valid(row))
        rows_[static_cast<std::size_t>(row)].image = image;
}

// The row is logged unchecked, duplicates included, and in order of request; -1 in the log stands
// for RedrawAll.
void CMemoryListControl::RedrawItem(std::int32_t row)
{
    std::lock_guard lock(mutex_);
    redraws_.push_back(row);
}

std::int32_t CMemoryListControl::GetSelectedCount()
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(
        std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.selected; }));
}

// Start with -1 and pass each answer back in to walk the selection in ascending order; -1 ends the
// walk.
std::int32_t CMemoryListControl::GetNextSelected(std::int32_t after)
{
    std::lock_guard lock(mutex_);
    for (std::int32_t i = std::max(after + 1, 0); Valid(i); ++i) {
        if (rows_[static_cast<std::size_t>(i)].selected)
            return i;
    }
    return -1;
}

// Adds a fixed offset as if the list stood at (100, 200), so (5, 7) becomes (105, 207). It reads
// no member and so needs no lock.
ListPoint CMemoryListControl::ClientToScreen(ListPoint client)
{
    return {client.x + 100, client.y + 200};
}

std::int32_t CMemoryListControl::InsertItem(std::int32_t row, std::int32_t image)
{
    std::lock_guard lock(mutex_);
    // Out-of-range positions are clamped, not refused: with 3 rows, row 9 appends at 3 and row -1
    // inserts at 0. The caller must use the returned row.
    row = std::clamp(row, 0, static_cast<std::int32_t>(rows_.size()));
    Row r;
    r.image = image;
    rows_.insert(rows_.begin() + row, std::move(r));
    // A mark at or below the insertion point moves down with its row; the idle value -1 is below
    // any clamped row and stays.
    if (mark_ >= row)
        ++mark_;
    ++rowChanges_;
    return row;
}

std::int32_t CMemoryListControl::InsertItems(std::int32_t first, std::int32_t count,
                                             std::int32_t image)
{
    std::lock_guard lock(mutex_);
    first = std::clamp(first, 0, static_cast<std::int32_t>(rows_.size()));
    // Checked before the cast to size_t, which would turn a negative count into a huge one.
    // Nothing is counted as a change here.
    if (count <= 0)
        return first;
    Row r;
    r.image = image;
    rows_.insert(rows_.begin() + first, static_cast<std::size_t>(count), r);
    if (mark_ >= first)
        mark_ += count;
    ++rowChanges_;
    return first;
}

void CMemoryListControl::DeleteItem(std::int32_t row)
{
    std::lock_guard lock(mutex_);
    if (!Valid(row))
        return;
    rows_.erase(rows_.begin() + row);
    // A mark on the deleted row is dropped rather than passed to the row that slides into its
    // place.
    if (mark_ == row)
        mark_ = -1;
    else if (mark_ > row)
        --mark_;
    ++rowChanges_;
}

void CMemoryListControl::Keep(std::int64_t begin, std::int64_t end, std::size_t& kept)
{
    // This shortcut also keeps a row from being move-assigned to itself, which could lose its
    // texts.
    if (kept == static_cast<std::size_t>(begin)) {  // nothing removed before: in place
        kept = static_cast<std::size_t>(end);
        return;
    }
    // Since kept is below begin, going upwards never overwrites a row that has yet to be moved.
    for (std::int64_t i = begin; i < end; ++i)
        rows_[kept++] = std::move(rows_[static_cast<std::size_t>(i)]);
}

// Runs use row numbers from before the call and must come in ascending order, as rows before the
// end of an earlier run are skipped. With 10 rows, mark 7 and runs of 2 at 1 and at 4, row 0
// stays, row 3 moves to 1 and rows 6 to 9 move to 2 to 5; six rows remain and the mark becomes 7 -
// 2 - 2 = 3.
void CMemoryListControl::DeleteItems(std::span<const RowRun> runs)
{
    std::lock_guard lock(mutex_);
    const auto size = static_cast<std::int64_t>(rows_.size());
    // One compaction pass for all runs; each run that removes a row counts
    // as one change. A run's overlap with the runs before it is ignored.
    std::size_t kept = 0;
    std::int64_t next = 0;  // first row not yet looked at
    std::int32_t newMark = mark_;
    for (const RowRun& run : runs) {
        const std::int64_t begin = std::max<std::int64_t>(run.first, next);
        // The sum is made in 64 bits so that a large first plus count cannot overflow before it is
        // cut to the list's size.
        const std::int64_t end =
            std::min<std::int64_t>(static_cast<std::int64_t>(run.first) + run.count, size);
        if (end <= begin)
            continue;
        Keep(next, begin, kept);
        // Compared with the old mark_, because the runs still speak of the old row numbers;
        // newMark gathers the shifts.
        if (mark_ >= begin && mark_ < end)
            newMark = -1;
        else if (mark_ >= end && newMark >= 0)
            newMark -= static_cast<std::int32_t>(end - begin);
        next = end;
        ++rowChanges_;
    }
    // Any run that removes a row leaves next above 0, so 0 means that nothing changed.
    if (next == 0)
        return;
    // The rows after the last run must move down before resize cuts off the moved-from tail.
    Keep(next, size, kept);
    rows_.resize(kept);
    mark_ = newMark;
}

void CMemoryListControl::DeleteAllItems()
{
    std::lock_guard lock(mutex_);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<Row>().swap(rows_);
    mark_ = -1;
    top_ = 0;
}

void CMemoryListControl::SetItemText(std::int32_t row, std::int32_t column, std::u16string text)
{
    std::lock_guard lock(mutex_);
    if (Valid(row) && column >= 0 && column < kColumns)
        rows_[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)] =
            std::move(text);
}

std::u16string CMemoryListControl::GetItemText(std::int32_t row, std::int32_t column)
{
    std::lock_guard lock(mutex_);
    if (Valid(row) && column >= 0 && column < kColumns)
        return rows_[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
    return {};
}

void CMemoryListControl::SetItemSelected(std::int32_t row, bool selected)
{
    std::lock_guard lock(mutex_);
    if (Valid(row))
        rows_[static_cast<std::size_t>(row)].selected = selected;
}

std::int32_t CMemoryListControl::GetSelectionMark()
{
    std::lock_guard lock(mutex_);
    return mark_;
}

// A row out of range clears the mark; the focus argument has no effect here.
void CMemoryListControl::SetSelectionMark(std::int32_t row, bool)
{
    std::lock_guard lock(mutex_);
    mark_ = Valid(row) ? row : -1;
}

// For top row 3 and y 45 the row is 3 + 45 / 20 = 5, with its top at (5 - 3) * 20 = 40. On -1 the
// outputs are left untouched, and either pointer may be null.
std::int32_t CMemoryListControl::HitTest(ListPoint client, std::int32_t* rowTop,
                                         std::int32_t* rowHeight)
{
    std::lock_guard lock(mutex_);
    // Division rounds towards zero, so without this test y = -5 would hit the top row.
    if (client.y < 0)
        return -1;
    const std::int32_t row = top_ + client.y / kRowHeight;
    if (!Valid(row))
        return -1;
    if (rowTop != nullptr)
        *rowTop = (row - top_) * kRowHeight;
    if (rowHeight != nullptr)
        *rowHeight = kRowHeight;
    return row;
}

std::int32_t CMemoryListControl::GetTopIndex()
{
    std::lock_guard lock(mutex_);
    return top_;
}

void CMemoryListControl::RedrawAll()
{
    std::lock_guard lock(mutex_);
    redraws_.push_back(-1);
}

void CMemoryListControl::MoveWindow(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

void CMemoryListControl::DeleteAllColumns()
{
    std::lock_guard lock(mutex_);
    headers_.clear();
    widths_.clear();
}

void CMemoryListControl::InsertColumn(std::int32_t column, const std::u16string& header,
                                      std::int32_t width)
{
    std::lock_guard lock(mutex_);
    const auto at =
        static_cast<std::size_t>(std::clamp(column, 0, static_cast<std::int32_t>(headers_.size())));
    // Header and width go in at the same index, which keeps the two vectors parallel.
    headers_.insert(headers_.begin() + static_cast<std::ptrdiff_t>(at), header);
    widths_.insert(widths_.begin() + static_cast<std::ptrdiff_t>(at), width);
}

void CMemoryListControl::SetFullRowGrid() {}

// Returns a copy made under the lock, so the caller can read it while other threads change the
// list.
std::vector<CMemoryListControl::Row> CMemoryListControl::Rows()
{
    std::lock_guard lock(mutex_);
    return rows_;
}

// Only the lower bound is enforced; with a top past the last row, HitTest finds nothing.
void CMemoryListControl::SetTopIndex(std::int32_t top)
{
    std::lock_guard lock(mutex_);
    top_ = std::max(top, 0);
}

// Rows missing from the set are deselected, and numbers beyond the list are ignored.
void CMemoryListControl::SelectOnly(const std::set<int>& rows)
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].selected = rows.count(static_cast<int>(i)) != 0;
}

std::vector<std::u16string> CMemoryListControl::ColumnHeaders()
{
    std::lock_guard lock(mutex_);
    return headers_;
}

std::vector<std::int32_t> CMemoryListControl::ColumnWidths()
{
    std::lock_guard lock(mutex_);
    return widths_;
}

int CMemoryListControl::TakeRowChanges()
{
    std::lock_guard lock(mutex_);
    return std::exchange(rowChanges_, 0);
}

std::vector<int> CMemoryListControl::TakeRedraws()
{
    std::lock_guard lock(mutex_);
    std::vector<int> r;
    r.swap(redraws_);
    return r;
}

}  // namespace velmar
