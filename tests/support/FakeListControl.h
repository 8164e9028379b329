#pragma once

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "toolkit/ListControl.h"
#include "toolkit/PlaylistViewCtrl.h"

namespace velmar::test {

// Stands in for the GUI's list control: rows with images and a selection.
class FakeListControl : public IListControl {
public:
    void SetRows(int rows)
    {
        std::lock_guard lock(mutex_);
        images_.assign(static_cast<std::size_t>(rows), 0);
    }
    void Select(std::set<int> rows)
    {
        std::lock_guard lock(mutex_);
        selected_ = std::move(rows);
    }
    std::vector<int> Images()
    {
        std::lock_guard lock(mutex_);
        return images_;
    }
    std::vector<int> TakeRedraws()
    {
        std::lock_guard lock(mutex_);
        std::vector<int> r;
        r.swap(redraws_);
        return r;
    }

    std::int32_t GetItemCount() override
    {
        std::lock_guard lock(mutex_);
        return static_cast<std::int32_t>(images_.size());
    }
    std::int32_t GetItemImage(std::int32_t row) override
    {
        std::lock_guard lock(mutex_);
        return Valid(row) ? images_[static_cast<std::size_t>(row)] : 0;
    }
    void SetItemImage(std::int32_t row, std::int32_t image) override
    {
        std::lock_guard lock(mutex_);
        if (Valid(row))
            images_[static_cast<std::size_t>(row)] = image;
    }
    void RedrawItem(std::int32_t row) override
    {
        std::lock_guard lock(mutex_);
        redraws_.push_back(row);
    }
    std::int32_t GetSelectedCount() override
    {
        std::lock_guard lock(mutex_);
        return static_cast<std::int32_t>(selected_.size());
    }
    std::int32_t GetNextSelected(std::int32_t after) override
    {
        std::lock_guard lock(mutex_);
        auto it = selected_.upper_bound(after);
        return it == selected_.end() ? -1 : *it;
    }
    ListPoint ClientToScreen(ListPoint client) override { return {client.x + 100, client.y + 200}; }

private:
    bool Valid(std::int32_t row) const
    {
        return row >= 0 && static_cast<std::size_t>(row) < images_.size();
    }
    std::mutex mutex_;
    std::vector<int> images_;
    std::vector<int> redraws_;
    std::set<int> selected_;
};

class FakePlaylistView : public IPlaylistViewCtrl {
public:
    void SetReorderEnabled(bool enabled) override { reorder = enabled; }
    void SetMinColumnWidth(std::int32_t width) override { minWidth = std::max(width, 0); }
    void SetDropEnabled(bool enabled) override { drop = enabled; }
    bool GetDropPoint(std::int32_t* point) override
    {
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
