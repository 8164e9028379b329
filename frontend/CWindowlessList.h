#pragma once

#include <cstdint>

#include "toolkit/CMemoryListControl.h"
#include "toolkit/PlaylistViewCtrl.h"

namespace velmar {

// The list window of a front end without windows (velmar-play, the daemon):
// the toolkit's memory list, with a view that takes no drops, has no columns
// to size and cannot be reordered by hand. Its selection is what the front
// end sets before each toolkit edit. Main thread.
class CWindowlessList : public CMemoryListControl, public IPlaylistViewCtrl {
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

}  // namespace velmar
