#pragma once

#include <cstdint>

#include "toolkit/CMemoryListControl.h"
#include "toolkit/PlaylistViewCtrl.h"

namespace velmar::cli {

// The list window of velmar-play: the toolkit's windowless list, with a
// view that takes no drops and has no columns to size. Main thread.
class ConsoleList : public CMemoryListControl, public IPlaylistViewCtrl {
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

}  // namespace velmar::cli
