/*
 * Rounds the filled length up to whole words, reads the marker phase from the last data word, then
 * writes idle words up to the end.
 */
#include "output/DopIdleFill.h"

#include <cstring>

#include "core/DsdBytes.h"

namespace velmar {

bool FillDopIdle(std::span<std::uint8_t> buffer, std::size_t filled, bool nextSecond)
{
    const std::size_t words = buffer.size() / 4;
    std::size_t first = (filled + 3) / 4;
    // With filled at 8, first is 2 and buffer[7] holds word 1's marker.
    if (first > 0 && first <= words)
        nextSecond = buffer[first * 4 - 1] == kDopMarkerFirst;  // top byte of the last data word
    for (std::size_t w = first; w < words; ++w) {
        std::uint8_t* word = buffer.data() + w * 4;
        word[0] = 0;
        word[1] = kDopIdleByte;
        word[2] = kDopIdleByte;
        word[3] = nextSecond ? kDopMarkerSecond : kDopMarkerFirst;
        nextSecond = !nextSecond;
    }
    return nextSecond;
}

}  // namespace velmar
