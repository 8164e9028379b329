#pragma once

#include <cstdint>
#include <string>

#include "core/TrackInfo.h"

namespace velmar {

inline constexpr std::size_t kMaxRowText = 260;

// "m:ss" below one hour, "h:mm:ss" from one hour on.
std::u16string DurationText(std::uint32_t lengthFrames);
std::u16string RowArtistText(const TrackInfo& track);
// The title, or the file name when there is no title.
std::u16string RowTitleText(const TrackInfo& track);

}  // namespace velmar
