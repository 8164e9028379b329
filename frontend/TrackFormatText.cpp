/*
 * Turns a track's format into readable text. DSD goes its own way throughout: its stored rate
 * counts words of DSD bits, so DisplayRate works out the bit rate and DepthText names it by its
 * multiple of 44.1 or 48 kHz. FormatName and HeardFormatText join the pieces, and the latter also
 * tells how the decode mode delivers the track.
 */
#include "frontend/TrackFormatText.h"

#include "output/CDsdToPcmKernel.h"
#include "platform/TextConvert.h"

namespace velmar {

std::uint32_t DisplayRate(const TrackInfo& track)
{
    if (!track.dsd)
        return track.format.nSamplesPerSec;
    // A word carries 32 DSD bits when it is 32 bits wide, else 16. So 88200 at 32 bits and 176400
    // at 24 bits both give 2822400.
    return track.format.nSamplesPerSec * (track.format.wBitsPerSample == 32 ? 32u : 16u);
}

std::string RateText(std::uint32_t hz)
{
    std::string text = std::to_string(hz / 1000);
    // Adding 1000 and cutting off the first digit keeps leading zeros: 11025 leaves "025" and
    // reads 11.025 kHz. Trailing zeros go next, so 44100 reads 44.1 kHz and 48000 reads 48 kHz.
    std::string fraction = std::to_string(1000 + hz % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += "." + fraction;
    return text + " kHz";
}

std::string DepthText(const TrackInfo& track)
{
    if (!track.dsd)
        return std::to_string(track.format.wBitsPerSample) + "-bit";
    const std::uint32_t rate = DisplayRate(track);
    // For example, 2822400 / 44100 = 64 gives DSD64, while 3072000 fails this test and becomes
    // "DSD64 (48 kHz)" below.
    if (rate != 0 && rate % 44100 == 0)
        return "DSD" + std::to_string(rate / 44100);
    if (rate != 0 && rate % 48000 == 0)
        return "DSD" + std::to_string(rate / 48000) + " (48 kHz)";
    return "DSD " + std::to_string(rate) + " Hz";
}

std::string FormatName(const TrackInfo& track)
{
    const std::string type = Utf16ToUtf8(track.typeName);
    if (track.dsd)
        return type + " " + DepthText(track);
    return type + " " + RateText(track.format.nSamplesPerSec) + " " + DepthText(track);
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
        // Mode 0 and any unlisted value end up here; HeardFormatText likewise shows them as DoP.
        default:
            return "DSD over PCM";
    }
}

std::string ChannelsText(std::uint32_t channels)
{
    if (channels == 1)
        return "mono";
    if (channels == 2)
        return "stereo";
    return std::to_string(channels) + " ch";
}

std::string HeardFormatText(const TrackInfo& track, std::int32_t decodeMode)
{
    const std::string dot = " \u00b7 ";
    std::string text = Utf16ToUtf8(track.typeName);
    if (!text.empty())
        text += dot;
    if (!track.dsd) {
        text += RateText(track.format.nSamplesPerSec) + dot +
                std::to_string(track.format.wBitsPerSample) + " bit";
    } else if (decodeMode == 2) {
        // A result of 0 or less leaves the rate out, and the text says just PCM.
        const double pcm = CDsdToPcmKernel::PcmRateFor(DisplayRate(track));
        text += DepthText(track) + " \u2192 " +
                (pcm > 0 ? RateText(static_cast<std::uint32_t>(pcm)) + " PCM" : "PCM");
    } else {
        text += DepthText(track) + dot + (decodeMode == 1 ? "native" : "DoP");
    }
    return text + dot + ChannelsText(track.format.nChannels);
}

}  // namespace velmar
