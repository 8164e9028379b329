// The ALSA driver's channels through the ALSA library and the test DAC: the
// outputs it offers, the channel count it opens the device with, and where
// each output lands in the device's frame.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alsa/AlsaTestDevices.h"
#include "output/DirectHost.h"
#include "output/drivers/alsa/AlsaChannelMap.h"
#include "output/drivers/alsa/CAlsaDriver.h"

namespace velmar::test {
namespace {

// The last "<channels> <format> <rate>" the DAC was prepared with.
std::string LastParams(const std::string& pcm)
{
    std::ifstream in(AlsaRecordFolder() / (pcm + ".raw.params"));
    std::string line;
    std::string last;
    while (std::getline(in, line))
        last = line;
    return last;
}

struct Recorded {
    unsigned channels = 0;
    std::vector<std::uint8_t> bytes;
    std::uint64_t Frames() const { return bytes.size() / (4 * channels); }
    std::uint32_t Word(std::uint64_t frame, unsigned slot) const
    {
        const std::uint8_t* p = &bytes[(frame * channels + slot) * 4];
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    }
};

class AlsaChannelTest : public ::testing::Test {
protected:
    // Opens `pcm`, makes buffers for its first `channels` outputs at 48 kHz
    // (or DSD64), plays a few halves and closes.
    void Play(const std::string& pcm, AsioLong channels, bool dsd = false)
    {
        CAlsaDriver driver("Test DAC", pcm);
        ASSERT_EQ(driver.init(nullptr), ASIOTrue);
        if (dsd) {
            ASIOIoFormat format{};
            format.FormatType = kASIODSDFormat;
            ASSERT_EQ(driver.future(kAsioSetIoFormat, &format), ASE_SUCCESS);
        }
        ASSERT_EQ(driver.setSampleRate(dsd ? 2822400 : 48000), ASE_OK);
        AsioLong lo = 0, hi = 0, preferred = 0, step = 0;
        ASSERT_EQ(driver.getBufferSize(&lo, &hi, &preferred, &step), ASE_OK);
        DirectHost host(driver);
        host.dsd = dsd;
        ASSERT_EQ(host.Create(channels, preferred), ASE_OK);
        frames_ = preferred;
        host.Run(4);
        ASSERT_EQ(driver.disposeBuffers(), ASE_OK);
    }
    AsioLong frames_ = 0;
};

// The outputs are the most channels the device takes; more buffers than
// that are refused.
TEST_F(AlsaChannelTest, OffersTheMostTheDeviceTakes)
{
    struct OfferCase {
        const char* pcm;
        AsioLong outputs;
    };
    for (const OfferCase c :
         {OfferCase{"velmar_multi", 8}, OfferCase{"velmar_hda", 8}, OfferCase{"velmar_dac", 2}}) {
        SCOPED_TRACE(c.pcm);
        CAlsaDriver driver("Test DAC", c.pcm);
        ASSERT_EQ(driver.init(nullptr), ASIOTrue);
        AsioLong in = -1, out = -1;
        ASSERT_EQ(driver.getChannels(&in, &out), ASE_OK);
        EXPECT_EQ(in, 0);
        EXPECT_EQ(out, c.outputs);
        ASIOChannelInfo beyond{};
        beyond.channel = out;
        EXPECT_EQ(driver.getChannelInfo(&beyond), ASE_InvalidParameter);
        ASSERT_EQ(driver.setSampleRate(48000), ASE_OK);
        DirectHost host(driver);
        EXPECT_EQ(host.Create(out + 1, 6000), ASE_InvalidParameter);
    }
}

// Each output's words land in the device slot of its speaker; slots no output
// feeds stay silent; the device is opened with the fewest channels it takes
// that hold the outputs.
TEST_F(AlsaChannelTest, EveryOutputReachesItsSpeaker)
{
    struct MapCase {
        const char* pcm;
        AsioLong channels;
        unsigned deviceChannels;
        std::vector<int> hostOfSlot;  // -1: silent
    };
    const MapCase cases[] = {
        {"velmar_multi", 2, 2, {0, 1}},
        {"velmar_multi", 1, 1, {0}},
        {"velmar_multi", 3, 3, {0, 1, 2}},
        {"velmar_multi", 6, 6, {0, 1, 2, 3, 4, 5}},
        {"velmar_multi", 8, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        // The HD-audio order: FL FR RL RR FC LFE SL SR.
        {"velmar_hda", 2, 2, {0, 1}},
        {"velmar_hda", 6, 6, {0, 1, 4, 5, 2, 3}},
        {"velmar_hda", 5, 6, {0, 1, 3, 4, 2, -1}},
        {"velmar_hda", 8, 8, {0, 1, 4, 5, 2, 3, 6, 7}},
        {"velmar_hda", 1, 2, {0, -1}},
        // No centre among four: six, where the centre has its slot.
        {"velmar_hda", 3, 6, {0, 1, -1, -1, 2, -1}},
        {"velmar_hda", 4, 4, {0, 1, 2, 3}},
        // No back centre at any count: the fewest that hold the outputs, in order.
        {"velmar_hda", 7, 8, {0, 1, 2, 3, 4, 5, 6, -1}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(std::string(c.pcm) + " " + std::to_string(c.channels));
        Play(c.pcm, c.channels);
        if (HasFatalFailure())
            return;
        std::ostringstream params;
        params << c.deviceChannels << " S32_LE 48000";
        EXPECT_EQ(LastParams(c.pcm), params.str());
        Recorded rec{c.deviceChannels, ReadRecording(std::string(c.pcm) + ".raw")};
        ASSERT_EQ(rec.bytes.size() % (4 * c.deviceChannels), 0u);
        ASSERT_GE(rec.Frames(), std::uint64_t(4 * frames_));
        for (std::uint64_t f = 0; f < rec.Frames(); ++f)
            for (unsigned slot = 0; slot < c.deviceChannels; ++slot) {
                const int host = c.hostOfSlot[slot];
                const std::uint32_t expected =
                    host < 0 ? 0u : std::uint32_t(Word(f, unsigned(host)));
                ASSERT_EQ(rec.Word(f, slot), expected) << "frame " << f << " slot " << slot;
            }
    }
}

// Six channels of DSD in 32-bit big-endian containers, four bytes of a
// channel per container, each channel at its speaker's slot.
TEST_F(AlsaChannelTest, MultichannelDsdReachesEverySlot)
{
    struct DsdCase {
        const char* pcm;
        std::vector<int> hostOfSlot;
    };
    for (const DsdCase& c :
         {DsdCase{"velmar_multi", {0, 1, 2, 3, 4, 5}}, DsdCase{"velmar_hda", {0, 1, 4, 5, 2, 3}}}) {
        SCOPED_TRACE(c.pcm);
        Play(c.pcm, 6, true);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(LastParams(c.pcm), "6 DSD_U32_BE 88200");
        const std::vector<std::uint8_t> bytes = ReadRecording(std::string(c.pcm) + ".raw");
        const std::size_t frameBytes = 6 * 4;
        ASSERT_EQ(bytes.size() % frameBytes, 0u);
        const std::uint64_t containers = bytes.size() / frameBytes;
        ASSERT_GE(containers, std::uint64_t(4 * frames_ / 32));
        for (std::uint64_t k = 0; k < containers; ++k)
            for (unsigned slot = 0; slot < 6; ++slot)
                for (unsigned b = 0; b < 4; ++b)
                    ASSERT_EQ(bytes[k * frameBytes + slot * 4 + b],
                              DsdWord(k * 4 + b, unsigned(c.hostOfSlot[slot])))
                        << "container " << k << " slot " << slot;
    }
}

TEST(AlsaChannelMap, SlotsFollowTheDevicesPositions)
{
    const std::vector<unsigned> hda = {SND_CHMAP_FL, SND_CHMAP_FR,  SND_CHMAP_RL, SND_CHMAP_RR,
                                       SND_CHMAP_FC, SND_CHMAP_LFE, SND_CHMAP_SL, SND_CHMAP_SR};
    const std::vector<unsigned> six(hda.begin(), hda.begin() + 6);
    const std::vector<unsigned> four(hda.begin(), hda.begin() + 4);
    const std::vector<unsigned> twice = {SND_CHMAP_FL, SND_CHMAP_FL, SND_CHMAP_FR};
    struct SlotCase {
        unsigned host;
        std::vector<unsigned> device;
        std::vector<unsigned> slots;
    };
    const SlotCase cases[] = {
        {2, {}, {0, 1}},
        {2, {SND_CHMAP_FR, SND_CHMAP_FL}, {1, 0}},
        {6, six, {0, 1, 4, 5, 2, 3}},
        {5, six, {0, 1, 4, 2, 3}},
        {8, hda, {0, 1, 4, 5, 2, 3, 6, 7}},
        {7, hda, {0, 1, 2, 3, 4, 5, 6}},  // no back centre: in order
        {3, four, {0, 1, 2}},             // no centre: in order
        {2, twice, {0, 1}},               // a speaker named twice: in order
        {6, four, {0, 1, 2, 3, 4, 5}},    // fewer slots than outputs: in order
        {1, {SND_CHMAP_MONO}, {0}},
    };
    for (const SlotCase& c : cases)
        EXPECT_EQ(AlsaChannelSlots(c.host, c.device), c.slots) << c.host;
    EXPECT_TRUE(HoldsEverySpeaker(6, six));
    EXPECT_TRUE(HoldsEverySpeaker(3, six));
    EXPECT_FALSE(HoldsEverySpeaker(3, four));
    EXPECT_FALSE(HoldsEverySpeaker(7, hda));
    EXPECT_FALSE(HoldsEverySpeaker(1, std::vector<unsigned>{SND_CHMAP_MONO}));
}

}  // namespace
}  // namespace velmar::test
