#pragma once

#include <cstdint>

namespace velmar {

// What a source met while reading a track through: positions and lengths in
// sample frames of `rate` a second, counted from the start of the file.
struct TrackDamage {
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    std::uint32_t rate = 0;
    std::uint64_t totalFrames = 0;  // the length the file claims
    // The first frame lost to damage and how many were replaced by silence.
    std::uint64_t firstDamaged = kNone;
    std::uint64_t silencedFrames = 0;
    // The data stopped short of the claimed length here.
    std::uint64_t endedAt = kNone;
    // The stream changed its format here; reading stopped there.
    std::uint64_t formatChangedAt = kNone;
    // The data went on past the claimed length (which was played).
    bool longerThanClaimed = false;

    bool Any() const
    {
        return (firstDamaged != kNone && silencedFrames != 0) || endedAt != kNone ||
               formatChangedAt != kNone || longerThanClaimed;
    }
};

}  // namespace velmar
