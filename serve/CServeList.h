#pragma once

#include <cstdint>

#include "toolkit/CMemoryListControl.h"
#include "toolkit/PlaylistViewCtrl.h"

namespace velmar::serve {

// The daemon's list window: the toolkit's windowless list, whose selection
// the queue commands set before each toolkit edit; no drops, no columns.
class CServeList : public CMemoryListControl, public IPlaylistViewCtrl {
public:
    void SetReorderEnabled(bool) override {}
    void SetMinColumnWidth(std::int32_t) override {}
    void SetDropEnabled(bool) override {}
    bool GetDropPoint(std::int32_t* point) override
    {
        if (point == nullptr)
            return false;
        point[0] = point[1] = -1;
        return true;
    }
};

}  // namespace velmar::serve
