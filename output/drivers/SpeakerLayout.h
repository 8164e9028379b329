#pragma once

#include <cstdint>

namespace velmar {

// The speakers of a device's outputs in the standard order of
// WAVE_FORMAT_EXTENSIBLE, which FLAC and ALAC decode to as well: the
// outputs of every built-in device carry the track's channels in this order.
// One bit per speaker from bit 0: front left, front right, front centre, LFE,
// back left, back right, front left of centre, front right of centre, back
// centre, side left, side right.
enum SpeakerBit : unsigned {
    kSpeakerFrontLeft = 0,
    kSpeakerFrontRight = 1,
    kSpeakerFrontCentre = 2,
    kSpeakerLfe = 3,
    kSpeakerBackLeft = 4,
    kSpeakerBackRight = 5,
    kSpeakerFrontLeftOfCentre = 6,
    kSpeakerFrontRightOfCentre = 7,
    kSpeakerBackCentre = 8,
    kSpeakerSideLeft = 9,
    kSpeakerSideRight = 10,
};

// The speakers of 3 to 8 channels; 0 (no assignment) otherwise: one channel
// is mono, two are front left and right, more than eight have no standard.
constexpr std::uint32_t StandardSpeakerMask(unsigned channels)
{
    switch (channels) {
        case 3:
            return 0x7;  // FL FR FC
        case 4:
            return 0x33;  // FL FR BL BR
        case 5:
            return 0x37;  // FL FR FC BL BR
        case 6:
            return 0x3F;  // FL FR FC LFE BL BR
        case 7:
            return 0x70F;  // FL FR FC LFE BC SL SR
        case 8:
            return 0x63F;  // FL FR FC LFE BL BR SL SR
        default:
            return 0;
    }
}

}  // namespace velmar
