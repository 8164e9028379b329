#pragma once

// The part every cue sheet target shares: the input written as a sheet,
// opened, and the invariants any sheet keeps checked (at most 100 tracks,
// each one's information there with its range in order, none past the
// count); visit(track) then sees every track.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "FuzzFolder.h"
#include "platform/TextConvert.h"
#include "sources/CMusicDataCue.h"

namespace velmar::fuzz {

template <class Visit>
void CheckCueSheet(const std::filesystem::path& folder, std::string_view input, Visit visit)
{
    const std::filesystem::path sheet = folder / "sheet.cue";
    WriteFile(sheet, input);

    CMusicDataCue cue;
    OpenParams params;
    params.path = Utf8ToUtf16(sheet.string());
    if (cue.Open(params) != SourceResult::Ok)
        return;
    std::int32_t count = 0;
    cue.GetTrackCount(&count);
    if (count < 0 || count > 100)
        std::abort();
    TrackInfo info;
    for (std::int32_t i = 0; i < count; ++i) {
        if (cue.GetTrackInfo(i, &info) != SourceResult::Ok || info.endFrame < info.startFrame)
            std::abort();
        visit(info);
    }
    if (cue.GetTrackInfo(count, &info) == SourceResult::Ok)
        std::abort();
}

}  // namespace velmar::fuzz
