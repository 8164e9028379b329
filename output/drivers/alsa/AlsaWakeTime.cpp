#include "output/drivers/alsa/AlsaWakeTime.h"

#include <algorithm>
#include <cmath>

namespace velmar {

double PlayingRate(double nominal, std::uint64_t samples, std::uint64_t nanos)
{
    if (nanos == 0)
        return nominal;
    return std::max(nominal, double(samples) * 1e9 / double(nanos));
}

int WaitForRoomMs(std::uint64_t missingFrames, unsigned samplesPerFrame, double rate)
{
    if (missingFrames == 0 || samplesPerFrame == 0 || !(rate > 0))
        return 0;
    const double ms = double(missingFrames) * samplesPerFrame * 1000.0 / rate;
    // A poll takes whole milliseconds; a few seconds at most (a period is far less).
    return static_cast<int>(std::min(std::ceil(ms), 10000.0)) + 1;
}

}  // namespace velmar
