/*
 * Checks PluginRangeFor against a table that pairs a track, seek, rate, block size and file length
 * with the first and last word expected, the last one included.
 */
#include <gtest/gtest.h>

#include "sources/PluginRange.h"

namespace velmar {
namespace {

struct RangeCase {
    const char* name;
    // All three count CD frames, 75 a second. end is the track's last frame, not the one after it,
    // so end 224 closes a file of 225 frames or 264600 words.
    std::uint32_t start, end, offset;
    std::uint64_t rate, block, total;
    std::uint64_t first, last;
};

// A seek is cut to whole seconds and then down to a block counted from the track's start: 111
// frames give second 1, word 88200, and 88200 / 2048 * 2048 is 88064.
TEST(PluginRange, WordsOfATracksFramesAndItsSeek)
{
    // DSD64 native: 88200 words a second, 1176 words a CD frame.
    const RangeCase cases[] = {
        {"whole file", 0, 224, 0, 88200, 2048, 264600, 0, 264599},
        {"whole file, seek 1.49 s: whole second on a block", 0, 224, 111, 88200, 2048, 264600,
         88064, 264599},
        {"whole file, seek past the end: the end's whole second", 0, 224, 100000, 88200, 2048,
         264600, 176128, 264599},
        {"cue track inside the file starts and ends at its frames", 337, 611, 0, 88200, 2048,
         900 * 1176, 337 * 1176, 612 * 1176 - 1},
        {"the next track starts on the word after", 612, 899, 0, 88200, 2048, 900 * 1176,
         612 * 1176, 900 * 1176 - 1},
        {"seek inside a cue track: blocks counted from its start", 337, 611, 75, 88200, 2048,
         900 * 1176, 337 * 1176 + 43 * 2048, 612 * 1176 - 1},
        {"seek past a cue track's end: the block of its end's whole second", 337, 611, 75 * 60,
         88200, 2048, 900 * 1176, 8 * 88200 / 2048 * 2048, 612 * 1176 - 1},
        {"a track end past the file's last word", 337, 5000, 0, 88200, 1, 400 * 1176, 337 * 1176,
         400 * 1176 - 1},
        {"PCM at 44100: 588 samples a frame", 75, 149, 0, 44100, 1, 44100 * 3, 44100, 88199},
        {"an empty file", 0, 0, 0, 44100, 1, 0, 0, 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PluginRange r = PluginRangeFor(c.start, c.end, c.offset, c.rate, c.block, c.total);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
}

}  // namespace
}  // namespace velmar
