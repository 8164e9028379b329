/* The bridge's header as a C compiler sees it, for the layout check. */
#include <stddef.h>

#include "sinkgate/SinkGate.h"

size_t SinkGateLayoutSeenByC(int which);

/* The index selects a size or an offset in the same order as the cpp array in
   RecordsHaveTheSameLayoutInCAndCpp; for example 4 is the offset of timeCode. A case added or
   moved here needs the same change there. */
size_t SinkGateLayoutSeenByC(int which)
{
    switch (which) {
        case 0:
            return sizeof(SgBufferInfo);
        case 1:
            return sizeof(SgChannelInfo);
        case 2:
            return sizeof(SgClockSource);
        case 3:
            return sizeof(SgTime);
        case 4:
            return offsetof(SgTime, timeCode);
        case 5:
            return sizeof(SgCallbacks);
        case 6:
            return sizeof(SgIoFormat);
        case 7:
            return sizeof(SgWideChar);
        case 8:
            return offsetof(SgTimeInfo, flags);
        default:
            return 0;
    }
}
