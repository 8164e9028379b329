#include "frontend/TrackFormatText.h"

#include "platform/TextConvert.h"

namespace velmar {

std::uint32_t DisplayRate(const TrackInfo& track)
{
    if (!track.dsd)
        return track.format.nSamplesPerSec;
    return track.format.nSamplesPerSec * (track.format.wBitsPerSample == 32 ? 32u : 16u);
}

std::string FormatName(const TrackInfo& track)
{
    return Utf16ToUtf8(track.typeName) + " " + std::to_string(DisplayRate(track)) + " Hz";
}

const char* TransportName(const TrackInfo& track, std::int32_t decodeMode)
{
    if (!track.dsd)
        return "PCM";
    switch (decodeMode) {
        case 1:
            return "DSD Native";
        case 2:
            return "DSD to PCM";
        default:
            return "DSD over PCM";
    }
}

}  // namespace velmar
