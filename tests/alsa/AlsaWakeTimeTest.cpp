#include <gtest/gtest.h>

#include "output/drivers/alsa/AlsaWakeTime.h"

namespace velmar {
namespace {

TEST(AlsaWakeTimeTest, WaitCoversTheMissingFramesAndNeverEndsEarly)
{
    struct Case {
        std::uint64_t missing;
        unsigned samplesPerFrame;
        double rate;
        int ms;
    };
    const Case cases[] = {
        {0, 1, 44100, 0},               // room already
        {5513, 1, 44100, 127},          // a period at 44.1 kHz: 125.01 ms, up, +1
        {4410, 1, 44100, 101},          // exactly 100 ms: +1 only
        {1, 1, 192000, 2},              // a frame: 1 ms up, +1
        {11025, 32, 2822400, 126},      // DSD64 native, 32 bits a frame
        {22050, 2, 176400 * 2, 126},    // DoP words at 176.4 kHz
        {100, 1, 0, 0},                 // no rate
        {100, 0, 44100, 0},             // no frame size
        {1ull << 40, 1, 44100, 10001},  // capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.missing << " " << c.samplesPerFrame << " " << c.rate);
        const int ms = WaitForRoomMs(c.missing, c.samplesPerFrame, c.rate);
        EXPECT_EQ(ms, c.ms);
        if (c.rate > 0 && c.samplesPerFrame > 0 && c.missing > 0 && c.missing < (1ull << 30)) {
            EXPECT_GE(double(ms), double(c.missing) * c.samplesPerFrame * 1000.0 / c.rate);
        }
    }
}

TEST(AlsaWakeTimeTest, PlayingRateIsTheFasterOfNominalAndSeen)
{
    EXPECT_DOUBLE_EQ(PlayingRate(44100, 0, 0), 44100);                 // nothing seen yet
    EXPECT_DOUBLE_EQ(PlayingRate(44100, 44100, 1000000000), 44100);    // on time
    EXPECT_DOUBLE_EQ(PlayingRate(44100, 4410, 1000000000), 44100);     // slow or stuck: nominal
    EXPECT_DOUBLE_EQ(PlayingRate(44100, 352800, 1000000000), 352800);  // eight times fast
    EXPECT_DOUBLE_EQ(PlayingRate(2822400, 2822400, 500000000), 5644800);
}

}  // namespace
}  // namespace velmar
