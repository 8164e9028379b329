#pragma once

// The whole first track of a source read as the player reads it: opened with
// the caller's parameters, its full range set, every block handed over and
// freed until the source says it is done.

#include <cstdint>

#include "sources/CMusicData.h"

namespace velmar::test {

// `take(const void* data, std::uint32_t bytes)` sees each block delivered.
// False when the source is null or does not open or describe its track.
template <class Take>
bool ReadWholeTrack(CMusicData* source, const OpenParams& params, Take&& take)
{
    TrackInfo track;
    if (source == nullptr || source->Open(params) != SourceResult::Ok ||
        source->GetTrackInfo(0, &track) != SourceResult::Ok)
        return false;
    source->SetPlayRange(track.startFrame, track.endFrame, 0);
    for (;;) {
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        const SourceResult r = source->ReadBlock(&buffer, &bytes);
        if (buffer != nullptr) {
            take(static_cast<const void*>(buffer), bytes);
            source->FreeBuffer(buffer);
        }
        if (r != SourceResult::Ok)
            return true;
    }
}

}  // namespace velmar::test
