#pragma once

#include "toolkit/CMemoryListControl.h"
#include "toolkit/PlaylistViewCtrl.h"

namespace velmar {

// The playlist's list control until the playlist view exists: the
// toolkit's windowless list, which keeps rows, texts, marks and selection in
// memory. User-interface thread only.
class CHeadlessPlaylist : public CMemoryListControl, public IPlaylistViewCtrl {
public:
    void SetReorderEnabled(bool enabled) override { reorder_ = enabled; }
    void SetMinColumnWidth(std::int32_t width) override { minWidth_ = width < 0 ? 0 : width; }
    void SetDropEnabled(bool enabled) override { drop_ = enabled; }
    bool GetDropPoint(std::int32_t* point) override
    {
        if (point == nullptr)
            return false;
        point[0] = point[1] = -1;  // nothing was dropped
        return true;
    }

private:
    bool reorder_ = false;
    bool drop_ = false;
    std::int32_t minWidth_ = 0;
};

}  // namespace velmar
