/*
 * Gives tests a list control kept in memory and a playlist view that stores what it is told. The
 * settings are plain public fields, which a test reads after a call, or sets beforehand in the
 * case of the drop point.
 */
#pragma once

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "toolkit/CMemoryListControl.h"
#include "toolkit/PlaylistViewCtrl.h"

namespace velmar::test {

// Stands in for the GUI's list control: rows with images, texts and a selection.
class FakeListControl : public CMemoryListControl {
public:
    // Replaces the rows with that many empty ones.
    void SetRows(int rows)
    {
        DeleteAllItems();
        for (int i = 0; i < rows; ++i)
            InsertItem(i, 0);
    }
    void Select(const std::set<int>& rows) { SelectOnly(rows); }
    std::vector<int> Images()
    {
        std::vector<int> images;
        // Row order is kept, so index i is the image of row i.
        for (const Row& row : Rows())
            images.push_back(row.image);
        return images;
    }
};

class FakePlaylistView : public IPlaylistViewCtrl {
public:
    void SetReorderEnabled(bool enabled) override { reorder = enabled; }
    // Negative widths are stored as 0.
    void SetMinColumnWidth(std::int32_t width) override { minWidth = std::max(width, 0); }
    void SetDropEnabled(bool enabled) override { drop = enabled; }
    bool GetDropPoint(std::int32_t* point) override
    {
        // point must have room for two values, x and then y; null reports that there is no drop
        // point.
        if (point == nullptr)
            return false;
        point[0] = dropX;
        point[1] = dropY;
        return true;
    }
    bool reorder = false;
    bool drop = false;
    std::int32_t minWidth = 0;
    std::int32_t dropX = 0;
    std::int32_t dropY = 0;
};

}  // namespace velmar::test
