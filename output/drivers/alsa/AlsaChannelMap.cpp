/*
 * Pairs the host's channels with the slots of an ALSA device frame by speaker. The standard
 * speaker mask becomes a list of ALSA positions, and each one is searched for in the positions the
 * device reported. The search yields a full list of slots or an empty one; AlsaChannelSlots turns
 * the empty answer into the identity order, while HoldsEverySpeaker passes it on as false.
 */
#include "output/drivers/alsa/AlsaChannelMap.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <numeric>

#include "output/drivers/SpeakerLayout.h"

namespace velmar {
namespace {

// Back left and right become ALSA's rear positions RL and RR, and back centre becomes RC.
unsigned AlsaPositionOf(unsigned speakerBit)
{
    switch (speakerBit) {
        case kSpeakerFrontLeft:
            return SND_CHMAP_FL;
        case kSpeakerFrontRight:
            return SND_CHMAP_FR;
        case kSpeakerFrontCentre:
            return SND_CHMAP_FC;
        case kSpeakerLfe:
            return SND_CHMAP_LFE;
        case kSpeakerBackLeft:
            return SND_CHMAP_RL;
        case kSpeakerBackRight:
            return SND_CHMAP_RR;
        case kSpeakerFrontLeftOfCentre:
            return SND_CHMAP_FLC;
        case kSpeakerFrontRightOfCentre:
            return SND_CHMAP_FRC;
        case kSpeakerBackCentre:
            return SND_CHMAP_RC;
        case kSpeakerSideLeft:
            return SND_CHMAP_SL;
        case kSpeakerSideRight:
            return SND_CHMAP_SR;
        default:
            return SND_CHMAP_UNKNOWN;
    }
}

}  // namespace

std::vector<unsigned> StandardAlsaPositions(unsigned channels)
{
    // StandardSpeakerMask answers 0 for two channels, so without this case stereo would count as
    // having no layout.
    if (channels == 2)
        return {SND_CHMAP_FL, SND_CHMAP_FR};
    const std::uint32_t mask = StandardSpeakerMask(channels);
    std::vector<unsigned> positions;
    // Walking up from bit 0 gives the channel order: mask 0x33 yields FL, FR, RL, RR.
    for (unsigned bit = 0; bit < 32; ++bit)
        if ((mask >> bit) & 1u)
            positions.push_back(AlsaPositionOf(bit));
    return positions;
}

namespace {

// The slot of each output's speaker; empty when one is missing or doubled.
std::vector<unsigned> SpeakerSlots(unsigned hostChannels, std::span<const unsigned> devicePositions)
{
    // Six channels want FL FR FC LFE RL RR; a device reporting FL FR RL RR FC LFE gives slots 0 1
    // 4 5 2 3.
    const std::vector<unsigned> wanted = StandardAlsaPositions(hostChannels);
    if (wanted.empty() || devicePositions.size() < hostChannels)
        return {};
    std::vector<unsigned> slots;
    for (const unsigned position : wanted) {
        // The second search starts behind the first hit, so a position named twice voids the whole
        // list instead of leaving the choice to chance.
        const auto first = std::find(devicePositions.begin(), devicePositions.end(), position);
        if (first == devicePositions.end() ||
            std::find(first + 1, devicePositions.end(), position) != devicePositions.end())
            return {};
        slots.push_back(static_cast<unsigned>(first - devicePositions.begin()));
    }
    return slots;
}

}  // namespace

std::vector<unsigned> AlsaChannelSlots(unsigned hostChannels,
                                       std::span<const unsigned> devicePositions)
{
    std::vector<unsigned> slots = SpeakerSlots(hostChannels, devicePositions);
    // With hostChannels 3 and no usable positions this gives 0 1 2, so the result has one slot for
    // each host channel either way.
    if (slots.empty()) {
        slots.resize(hostChannels);
        std::iota(slots.begin(), slots.end(), 0u);
    }
    return slots;
}

bool HoldsEverySpeaker(unsigned hostChannels, std::span<const unsigned> devicePositions)
{
    return !SpeakerSlots(hostChannels, devicePositions).empty();
}

}  // namespace velmar
