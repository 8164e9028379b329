/*
 * Plays known sample patterns through the ALSA driver into the configured test PCMs and compares
 * the recorded bytes, buffer switch counts and driver answers with what was fed. One fixture goes
 * the way a player does: a list name opens the output device, a switch function set in TestHost
 * fills each half, and the recording is read after the device is closed. The other holds the
 * driver object itself, so that its underrun count, position and stopping can be watched.
 * PatternWord ties both ends together, since the expected bytes are computed again from the half,
 * channel and unit number. A switch function is set before the start, and the tests depend on no
 * switch coming after the stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "alsa/AlsaTestDevices.h"
#include "output/AsioDevice.h"
#include "output/CAsioDeviceHolder.h"
#include "output/CAsioDriverList.h"
#include "output/CAsioOutputDevice.h"
#include "output/TestHost.h"
#include "output/drivers/alsa/CAlsaDriver.h"
#include "platform/AppFolders.h"

namespace velmar::test {
namespace {

// Registered during static initialisation, so SetUp runs before the first test of the program and
// TearDown, which deletes the recordings, after the last. GoogleTest takes ownership of the
// object.
class AlsaEnvironment : public ::testing::Environment {
public:
    void SetUp() override { UseTestAlsaConfiguration(); }
    void TearDown() override { std::filesystem::remove_all(AlsaRecordFolder()); }
};
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new AlsaEnvironment);

// Builds the name under which the driver list shows a configured PCM: "velmar_dac" gives "Test DAC
// (velmar_dac)". Copying char by char into 16-bit units is right only because these names are
// plain ASCII.
std::u16string ListName(const std::string& pcm)
{
    const std::string name = (pcm == "velmar_file" ? "File over null (" : "Test DAC (") + pcm + ")";
    return {name.begin(), name.end()};
}

// Polls every 2 ms on the calling thread and answers false once the time is up. The condition is
// tested before the clock, so one that already holds succeeds even with a timeout of 0. Whatever
// it reads is changed by another thread, hence the atomics in the callers.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The bytes a device of that layout must have received for the pattern of
// the first `halves` buffer switches.
std::vector<std::uint8_t> ExpectedBytes(std::uint64_t halves, std::size_t units, int channels,
                                        const std::string& layout)
{
    // The order is half, then frame or container, then channel, then byte, which is the
    // interleaving of the recording. `units` counts per channel and half: 32-bit samples for
    // S32_LE, single bytes for DSD, where it has to be a multiple of four.
    std::vector<std::uint8_t> out;
    for (std::uint64_t n = 0; n < halves; ++n) {
        if (layout == "S32_LE") {
            for (std::size_t u = 0; u < units; ++u)
                for (int c = 0; c < channels; ++c) {
                    // The low byte goes first: a word of 0x11223344 becomes 44 33 22 11.
                    const std::uint32_t w = PatternWord(n, unsigned(c), u);
                    for (int b = 0; b < 4; ++b)
                        out.push_back(std::uint8_t(w >> (8 * b)));
                }
        } else {
            // DSD bytes, four of a channel per container.
            const bool le = layout == "DSD_U32_LE";
            // For units 0 to 3 the big-endian layout emits 0, 1, 2, 3 and the little-endian one 3,
            // 2, 1, 0. The next channel's four bytes follow before unit 4 of the first.
            for (std::size_t u = 0; u < units; u += 4)
                for (int c = 0; c < channels; ++c)
                    for (std::size_t b = 0; b < 4; ++b)
                        out.push_back(
                            std::uint8_t(PatternWord(n, unsigned(c), u + (le ? 3 - b : b))));
        }
    }
    return out;
}

// Opens devices by list name through CAsioOutputDevice and the global ASIO calls. Those work on
// one loaded driver for the whole process, so each test has to leave none behind.
class AlsaDriverTest : public ::testing::Test {
protected:
    void SetUp() override { holder_ = CAsioDeviceHolder::Create(); }
    void TearDown() override
    {
        // The switch function goes first, since it may hold references to locals of a test that
        // has already returned. The device is closed and the driver let go before the holder is
        // dropped.
        TestHost::SetSwitch(nullptr);
        device_.Close();
        ASIOExit();
        holder_.reset();
        CAsioDeviceHolder::Destroy();
    }

    // Plays the pattern until `halves` buffer switches were made, then stops
    // and closes; answers how many were made.
    std::uint64_t PlayPattern(std::uint64_t halves)
    {
        // The feeder lives on this stack frame and the switch function refers to it, so the
        // function has to be cleared again before returning.
        PatternFeeder feeder(device_);
        TestHost::SetSwitch([&](AsioLong index) { feeder.Fill(index); });
        EXPECT_EQ(ASIOStart(), ASE_OK);
        // The run goes on until the stop takes effect, so more halves than asked for may be
        // filled. Callers have to use the returned count, not `halves`.
        EXPECT_TRUE(WaitFor([&] { return feeder.Filled() >= halves; }));
        EXPECT_EQ(ASIOStop(), ASE_OK);
        TestHost::SetSwitch(nullptr);
        // Read while the device is still open, because the layout belongs to the open device. A
        // half of 48000 bytes on two channels gives 6000 units of 32-bit samples, or 24000 units
        // of DSD bytes.
        channels_ = device_.OutputChannels();
        units_ = feeder.BytesPerHalf() / std::size_t(channels_) /
                 (device_.ChannelInfo(0).type == ASIOSTDSDInt8MSB1 ? 1 : 4);
        const std::uint64_t filled = feeder.Filled();
        device_.Close();
        return filled;
    }

    std::shared_ptr<CAsioDeviceHolder> holder_;
    CAsioOutputDevice device_;
    // Units per channel in one half, set by PlayPattern and zero before it; ExpectedBytes needs it
    // after the device has been closed.
    std::size_t units_ = 0;
    int channels_ = 0;
};

TEST_F(AlsaDriverTest, ConfiguredPcmsAreListedBesideTheCards)
{
    // Collected in list order and compared as a whole, so a missing, additional or reordered PCM
    // fails the test. Entries of real cards are only checked for their form, as they differ
    // between machines.
    std::vector<std::string> configured;
    for (const AsioDriverEntry& e : CAsioDriverList::Drivers()) {
        if (e.name.find("(velmar_") != std::string::npos) {
            configured.push_back(e.name);
            EXPECT_EQ(e.alsaCard, -1);
        } else if (e.name.find(" (hw:") != std::string::npos) {
            // A machine with sound cards lists each playback device by its card.
            EXPECT_GE(e.alsaCard, 0) << e.name;
            EXPECT_NE(e.name.find(": "), std::string::npos) << e.name;
        }
    }
    const std::vector<std::string> expected = {
        "Test DAC (velmar_dac)", "Test DAC (velmar_dac_rt)",    "Test DAC (velmar_s16)",
        "Test DAC (velmar_le)",  "Test DAC (velmar_unplug)",    "Test DAC (velmar_xrun)",
        "Test DAC (velmar_pcm)", "Test DAC (velmar_heard)",     "Test DAC (velmar_multi)",
        "Test DAC (velmar_hda)", "File over null (velmar_file)"};
    EXPECT_EQ(configured, expected);
    const auto all = CAsioDriverList::Drivers();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [](const AsioDriverEntry& e) { return e.name == "File capture"; }));
}

TEST_F(AlsaDriverTest, TheListForANameHoldsThatNameAsTheWholeListDoes)
{
    // Every listed name, names of cards that may or may not exist, and none.
    const std::vector<AsioDriverEntry> all = CAsioDriverList::Drivers();
    // The made-up names cover a card that may be absent, a card part without numbers or without a
    // device, an unknown PCM, an empty name and a lone bracket. The short list has to agree with
    // the full one on each of them.
    std::vector<std::string> names;
    for (const AsioDriverEntry& e : all)
        names.push_back(e.name);
    for (const char* other : {"X: Y (hw:0,0)", "X: Y (hw:7,3)", "X (hw:)", "X (hw:1,)",
                              "Test DAC (velmar_nothing)", "", "("})
        names.push_back(other);
    for (const std::string& name : names) {
        const std::vector<AsioDriverEntry> some = CAsioDriverList::DriversFor(name);
        const auto inAll = std::find_if(all.begin(), all.end(),
                                        [&](const AsioDriverEntry& e) { return e.name == name; });
        const auto inSome = std::find_if(some.begin(), some.end(),
                                         [&](const AsioDriverEntry& e) { return e.name == name; });
        // Present in both or absent from both; afterwards one check is enough before either
        // iterator is dereferenced.
        ASSERT_EQ(inAll != all.end(), inSome != some.end()) << name;
        if (inAll != all.end()) {
            EXPECT_EQ(inSome->alsaCard, inAll->alsaCard) << name;
        }
        EXPECT_LE(some.size(), all.size()) << name;
    }
    // A capture device's name walks no card: only names of its own form are listed.
    for (const AsioDriverEntry& e : CAsioDriverList::DriversFor("File capture (unpaced)"))
        EXPECT_EQ(e.alsaCard, -1) << e.name;
}

TEST_F(AlsaDriverTest, MissingPcmFailsInitWithAReason)
{
    // A failed init has to leave a driver that can still be questioned: the message names the PCM,
    // and a later call answers ASE_NotPresent.
    CAlsaDriver driver("gone", "velmar_no_such_pcm");
    EXPECT_EQ(driver.init(nullptr), ASIOFalse);
    char text[kAsioErrorMessageLength] = {};
    driver.getErrorMessage(text);
    EXPECT_NE(std::string(text).find("velmar_no_such_pcm"), std::string::npos) << text;
    AsioLong in, out;
    EXPECT_EQ(driver.getChannels(&in, &out), ASE_NotPresent);
}

TEST_F(AlsaDriverTest, CapabilitiesFollowTheDevice)
{
    struct Case {
        std::string pcm;
        bool dsd;
    } cases[] = {{"velmar_dac", true}, {"velmar_s16", false}};
    // Both devices take PCM and the same rates; only the DSD answer differs. Each round ends with
    // ASIOExit so that the next one can load its own driver.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcm);
        ASSERT_TRUE(AsioLoadDriverByName(ListName(c.pcm)));
        ASIODriverInfo info{};
        ASSERT_EQ(ASIOInit(&info), ASE_OK) << info.errorMessage;
        // Starting at -1 shows that the driver wrote both counts, as 0 inputs is a valid answer.
        AsioLong in = -1, out = -1;
        ASSERT_EQ(ASIOGetChannels(&in, &out), ASE_OK);
        EXPECT_EQ(in, 0);
        EXPECT_EQ(out, 2);
        ASIOIoFormat format{};
        format.FormatType = kASIODSDFormat;
        EXPECT_EQ(ASIOFuture(kAsioCanDoIoFormat, &format) == ASE_SUCCESS, c.dsd);
        format.FormatType = kASIOPCMFormat;
        EXPECT_EQ(ASIOFuture(kAsioCanDoIoFormat, &format), ASE_SUCCESS);
        // Exact rates only: nothing is resampled.
        EXPECT_EQ(ASIOCanSampleRate(44100), ASE_OK);
        EXPECT_EQ(ASIOCanSampleRate(384000), ASE_OK);
        EXPECT_NE(ASIOCanSampleRate(22050), ASE_OK);
        EXPECT_NE(ASIOCanSampleRate(768000), ASE_OK);
        ASSERT_EQ(ASIOSetSampleRate(48000), ASE_OK);
        AsioLong lo = 0, hi = 0, preferred = 0, granularity = 0;
        ASSERT_EQ(ASIOGetBufferSize(&lo, &hi, &preferred, &granularity), ASE_OK);
        EXPECT_LE(lo, preferred);
        EXPECT_LE(preferred, hi);
        // An eighth of a second at 48000 Hz is 6000 frames; the tolerance leaves room for the
        // device's own rounding.
        EXPECT_NEAR(preferred, 6000, 600);  // about 125 ms
        ASIOExit();
    }
}

TEST_F(AlsaDriverTest, DsdRatesAreContainerRatesAndBuffersWholeContainers)
{
    ASSERT_TRUE(AsioLoadDriverByName(ListName("velmar_dac")));
    ASIODriverInfo info{};
    ASSERT_EQ(ASIOInit(&info), ASE_OK);
    ASIOIoFormat format{};
    format.FormatType = kASIODSDFormat;
    // The format has to be switched before the rates are asked, because the same call then judges
    // DSD bit rates. Each container holds 32 bits of a channel: 2822400 / 32 = 88200 frames per
    // second, 11289600 / 32 = 352800, but 45158400 / 32 = 1411200.
    ASSERT_EQ(ASIOFuture(kAsioSetIoFormat, &format), ASE_SUCCESS);
    // DSD64 to DSD256 fit the DAC's frame rates as 32-bit containers; DSD1024 does not.
    EXPECT_EQ(ASIOCanSampleRate(2822400), ASE_OK);
    EXPECT_EQ(ASIOCanSampleRate(11289600), ASE_OK);
    EXPECT_NE(ASIOCanSampleRate(45158400), ASE_OK);
    ASSERT_EQ(ASIOSetSampleRate(11289600), ASE_OK);
    AsioLong lo = 0, hi = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(ASIOGetBufferSize(&lo, &hi, &preferred, &granularity), ASE_OK);
    // Buffer sizes count DSD bits here, so steps of 32 keep each half at whole containers. The
    // expected 1411200 is 11289600 / 8, which makes 44100 containers.
    EXPECT_EQ(granularity, 32);
    EXPECT_EQ(preferred % 32, 0);
    EXPECT_NEAR(preferred, 1411200, 18000);  // about 125 ms
    ASIOChannelInfo channel{};
    channel.channel = 0;
    ASSERT_EQ(ASIOGetChannelInfo(&channel), ASE_OK);
    EXPECT_EQ(channel.type, ASIOSTDSDInt8MSB1);
}

// One format to play: the PCM, the transport handed to Open (0 in the PCM cases, 1 in the DSD
// ones), the rate in samples or DSD bits per second, and the layout in which the DAC records it.
struct PlayCase {
    std::string pcm;
    int transport;
    double rate;
    std::string layout;
};

class AlsaPlayConcurrencyTest : public AlsaDriverTest,
                                public ::testing::WithParamInterface<PlayCase> {};

TEST_P(AlsaPlayConcurrencyTest, ArrivesBitExact)
{
    const PlayCase& c = GetParam();
    ASSERT_EQ(device_.Open(ListName(c.pcm), c.rate, c.transport, TestHost::Callbacks()), 0);
    EXPECT_TRUE(device_.TakesOutputReady());
    // The file plugin over null takes any number of channels: the host then
    // uses eight.
    const int channels = device_.OutputChannels();
    // Taken before PlayPattern, which closes the device.
    EXPECT_EQ(channels, c.pcm == "velmar_file" ? 8 : 2);
    const std::uint64_t filled = PlayPattern(12);
    const std::vector<std::uint8_t> got = ReadRecording(c.pcm + ".raw");
    // Has to follow PlayPattern, which sets units_. It covers all filled halves, so the recording
    // is compared as a prefix of it.
    const std::vector<std::uint8_t> want = ExpectedBytes(filled, units_, channels, c.layout);
    // Every half handed to the device went out, in order; the last one asked
    // for may have been cut off by the stop.
    ASSERT_GE(got.size(), want.size() * 8 / 12);
    ASSERT_LE(got.size(), want.size());
    // want.size() / filled is the size of one half, so the recording must end on a half boundary.
    // The lower limit above asks for two thirds of what was filled: 8 halves of 12, or 10 of 15.
    ASSERT_EQ(got.size() % (want.size() / filled), 0u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
}

INSTANTIATE_TEST_SUITE_P(Formats, AlsaPlayConcurrencyTest,
                         ::testing::Values(PlayCase{"velmar_file", 0, 44100, "S32_LE"},
                                           PlayCase{"velmar_dac", 0, 44100, "S32_LE"},
                                           PlayCase{"velmar_dac", 0, 384000, "S32_LE"},
                                           PlayCase{"velmar_dac", 1, 2822400, "DSD_U32_BE"},
                                           PlayCase{"velmar_dac", 1, 11289600, "DSD_U32_BE"},
                                           PlayCase{"velmar_le", 1, 5644800, "DSD_U32_LE"}),
                         [](const auto& info) {
                             // Gives names such as velmar_dac_44100. GoogleTest needs them unique
                             // within the suite and made of letters, digits and underscores, so
                             // the rate is cut to an integer.
                             return info.param.pcm + "_" + std::to_string(int(info.param.rate));
                         });

TEST_F(AlsaDriverTest, NarrowDeviceTakesOnlyWhatFitsWithoutLoss)
{
    // Told the bits: a 24-bit source is refused as a rate the device cannot do.
    device_.SetSourceBits(24);
    EXPECT_EQ(device_.Open(ListName("velmar_s16"), 44100, 0, TestHost::Callbacks()),
              CAsioOutputDevice::kRateRefused);
    device_.SetSourceBits(24);
    // The same 24-bit source opens on a PCM with 32-bit samples, so the refusal above comes from
    // the narrow format and not from the rate.
    ASSERT_EQ(device_.Open(ListName("velmar_le"), 44100, 0, TestHost::Callbacks()), 0);
    device_.Close();

    // Opened without being told, it answers for each depth.
    device_.SetSourceBits(0);
    ASSERT_EQ(device_.Open(ListName("velmar_s16"), 44100, 0, TestHost::Callbacks()), 0);
    EXPECT_TRUE(device_.CarriesSourceBits(16));
    EXPECT_FALSE(device_.CarriesSourceBits(24));
    device_.Close();

    // A 16-bit source plays bit-exact as S16_LE.
    device_.SetSourceBits(16);
    ASSERT_EQ(device_.Open(ListName("velmar_s16"), 44100, 0, TestHost::Callbacks()), 0);
    std::atomic<std::uint64_t> n{0};
    const AsioLong frames = device_.BufferFrames();
    // The host buffers hold 32-bit samples with the 16-bit value in the upper half: a pattern word
    // of 0x12345678 becomes 0x56780000. With lowBits it is 0x56780100, where the extra bit lies
    // inside a 24-bit sample but below a 16-bit one.
    auto fill = [&](AsioLong index, bool lowBits) {
        for (int c = 0; c < 2; ++c) {
            auto* half = static_cast<std::uint32_t*>(device_.BufferInfo(c).buffers[index]);
            for (AsioLong f = 0; f < frames; ++f)
                half[f] =
                    (PatternWord(n, unsigned(c), std::uint64_t(f)) << 16) | (lowBits ? 0x100u : 0);
        }
        // Counted after both channels are filled, so the two share one half number and a count of
        // 8 means eight complete halves.
        ++n;
    };
    TestHost::SetSwitch([&](AsioLong index) { fill(index, false); });
    ASSERT_EQ(ASIOStart(), ASE_OK);
    ASSERT_TRUE(WaitFor([&] { return n >= 8; }));
    ASIOStop();
    TestHost::SetSwitch(nullptr);
    const std::uint64_t made = n;
    device_.Close();
    const std::vector<std::uint8_t> got = ReadRecording("velmar_s16.raw");
    // A frame is two channels of two bytes, hence the 4. At least six halves must have arrived,
    // and no more than were made.
    ASSERT_GE(got.size(), std::size_t(frames) * 4 * 6);
    ASSERT_LE(got.size(), std::size_t(frames) * 4 * made);
    // i counts 16-bit samples: its parity is the channel, i / 2 the frame. With halves of 100
    // frames, i = 205 is channel 1 of frame 102, so offset 2 of half 1.
    for (std::size_t i = 0; i < got.size() / 2; ++i) {
        const std::size_t frame = i / 2;
        const auto word =
            PatternWord(frame / std::size_t(frames), unsigned(i % 2), frame % std::size_t(frames));
        ASSERT_EQ(got[2 * i] | got[2 * i + 1] << 8, int(word & 0xFFFF)) << i;
    }

    // Not told, 24-bit data are never cut short: the device stops calling back.
    device_.SetSourceBits(0);
    // n is both the pattern's half number and the count of switches, so it starts anew for this
    // run.
    n = 0;
    ASSERT_EQ(device_.Open(ListName("velmar_s16"), 44100, 0, TestHost::Callbacks()), 0);
    TestHost::SetSwitch([&](AsioLong index) { fill(index, true); });
    ASSERT_EQ(ASIOStart(), ASE_OK);
    ASSERT_TRUE(WaitFor([&] { return n >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Exactly one switch: the first half shows the bits that do not fit, and no second is asked
    // for. The empty recording below shows that this half was not written in shortened form
    // either.
    EXPECT_EQ(n.load(), 1u);
    ASIOStop();
    TestHost::SetSwitch(nullptr);
    device_.Close();
    EXPECT_TRUE(ReadRecording("velmar_s16.raw").empty());
}

// The driver itself, for its counts.
class AlsaRunConcurrencyTest : public ::testing::Test {
protected:
    // ASIO callbacks carry no user pointer, so the running fixture is found through Self().
    // onSwitch runs before the count goes up: inside it, `switches` is the number of switches
    // already completed.
    static void Switch(AsioLong index, ASIOBool)
    {
        if (Self()->onSwitch)
            Self()->onSwitch(index);
        Self()->switches++;
    }
    // Answering 0 tells the driver that the host supports none of the optional features. That
    // includes time info, whose callback is null in callbacks_.
    static AsioLong Message(AsioLong, AsioLong, void*, double*) { return 0; }
    // Returns a reference so that SetUp and TearDown can assign through it. There is a single
    // slot, so only one fixture of this kind can be active at a time.
    static AlsaRunConcurrencyTest*& Self()
    {
        static AlsaRunConcurrencyTest* self = nullptr;
        return self;
    }
    void SetUp() override { Self() = this; }
    void TearDown() override
    {
        // The driver goes before the pointer is cleared, as a switch still running would otherwise
        // dereference null in Switch.
        driver_.reset();
        Self() = nullptr;
    }

    // Brings the driver to the point where start() is possible. The order matters: the rate
    // decides the preferred size, and that size is what createBuffers is given.
    void Open(const std::string& pcm, double rate)
    {
        driver_ = std::make_shared<CAlsaDriver>("test", pcm);
        ASSERT_EQ(driver_->init(nullptr), ASIOTrue);
        ASSERT_EQ(driver_->setSampleRate(rate), ASE_OK);
        AsioLong lo, hi, preferred, granularity;
        ASSERT_EQ(driver_->getBufferSize(&lo, &hi, &preferred, &granularity), ASE_OK);
        frames_ = preferred;
        ASSERT_EQ(driver_->createBuffers(infos_, 2, preferred, &callbacks_), ASE_OK);
    }

    std::shared_ptr<CAlsaDriver> driver_;
    // Outputs 0 and 1; createBuffers fills in the two buffer pointers of each.
    ASIOBufferInfo infos_[2] = {{ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}};
    ASIOCallbacks callbacks_{&Switch, nullptr, &Message, nullptr};
    std::function<void(AsioLong)> onSwitch;
    // Atomic because the driver's thread counts while the test's thread reads. It is not reset by
    // Open or start.
    std::atomic<std::uint64_t> switches{0};
    AsioLong frames_ = 0;
};

TEST_F(AlsaRunConcurrencyTest, UnderrunsAreRecoveredAndCounted)
{
    // One forced by the DAC, and one of a host that is late for a whole ring.
    struct Case {
        std::string pcm;
        bool late;
    } cases[] = {{"velmar_xrun", false}, {"velmar_dac_rt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcm);
        switches = 0;
        Open(c.pcm, 48000);
        // Five periods: longer than the four-period ring the driver asks for.
        const auto lateBy = std::chrono::milliseconds(c.late ? 5 * frames_ * 1000 / 48000 : 0);
        // The delay happens once, in the eleventh switch, because the count moves on afterwards.
        // With 6000 frames it is 5 * 6000 * 1000 / 48000 = 625 ms against a ring of 500 ms. The
        // DAC that forces its own underrun gets a delay of 0.
        onSwitch = [&](AsioLong) {
            if (lateBy.count() > 0 && switches == 10)
                std::this_thread::sleep_for(lateBy);
        };
        ASSERT_EQ(driver_->start(), ASE_OK);
        EXPECT_TRUE(WaitFor([&] { return driver_->Stats()->underruns >= 1; }));
        // Taken after the underrun was counted, so the ten further switches belong to the
        // recovered run.
        const std::uint64_t at = switches;
        EXPECT_TRUE(WaitFor([&] { return switches > at + 10; }));  // and it goes on
        EXPECT_EQ(driver_->stop(), ASE_OK);
        onSwitch = nullptr;
        driver_.reset();
    }
}

TEST_F(AlsaRunConcurrencyTest, VanishedDeviceStopsCallingBack)
{
    Open("velmar_unplug", 48000);
    ASSERT_EQ(driver_->start(), ASE_OK);
    // An integer division: with 6000 frames it waits for 3 switches, and the limit further down is
    // then 7.
    ASSERT_TRUE(WaitFor([&] { return switches >= std::uint64_t(20000 / frames_); }));
    std::uint64_t last = switches;
    // Quiet from then on.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The first pause lets switches already under way finish; only the count read after it has to
    // stay unchanged through the second.
    last = switches;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(switches.load(), last);
    EXPECT_LE(last, std::uint64_t(20000 / frames_) + 4);
    char text[kAsioErrorMessageLength] = {};
    driver_->getErrorMessage(text);
    EXPECT_NE(std::string(text).find("gone"), std::string::npos) << text;
    // The loss is final for this driver object: a new start is refused rather than tried, and the
    // position no longer advances.
    EXPECT_NE(driver_->start(), ASE_OK);
    EXPECT_EQ(driver_->getSamplePosition(nullptr, nullptr), ASE_SPNotAdvancing);
}

TEST_F(AlsaRunConcurrencyTest, PositionComesFromTheDeviceAndStopIsPrompt)
{
    Open("velmar_dac_rt", 48000);
    std::atomic<std::uint64_t> handed{0};
    // Asks for the position from inside the switch as well, so the driver must not hold a lock
    // there that this call needs.
    onSwitch = [&](AsioLong) {
        ASIOSamples pos{};
        ASIOTimeStamp ts{};
        if (driver_->getSamplePosition(&pos, &ts) == ASE_OK)
            handed = AsioToUint64(pos);
    };
    ASSERT_EQ(driver_->start(), ASE_OK);
    ASSERT_TRUE(WaitFor([&] { return switches >= 20; }));
    ASIOSamples pos{};
    ASIOTimeStamp ts{};
    ASSERT_EQ(driver_->getSamplePosition(&pos, &ts), ASE_OK);
    const std::uint64_t played = AsioToUint64(pos);
    // Behind what was written by what the ring still holds.
    EXPECT_GT(played, 0u);
    // The upper limit is what the host has filled, the lower one allows for a full ring of four
    // periods and one switch in progress. With 6000 frames and 20 switches the position lies below
    // 120000 and at or above 114000 - 24000 = 90000.
    EXPECT_LT(played, switches * std::uint64_t(frames_));
    EXPECT_GE(played + 4 * std::uint64_t(frames_), (switches - 1) * std::uint64_t(frames_));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(driver_->stop(), ASE_OK);
    // Far less than a period of waiting in a poll (the eventfd wakes it).
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    // Read after stop() returned, so any later switch would show. It is also the base for the
    // restart, which needs no new createBuffers.
    const std::uint64_t after = switches;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(switches.load(), after);
    // Starts again from a full ring.
    ASSERT_EQ(driver_->start(), ASE_OK);
    EXPECT_TRUE(WaitFor([&] { return switches >= after + 5; }));
}

// Several threads stop one run at once while its buffer switch calls into
// the driver (which takes the driver's lock): none may wait with the lock
// held, and the run's thread is joined once.
TEST_F(AlsaRunConcurrencyTest, StopFromSeveralThreadsAtOnce)
{
    Open("velmar_dac_rt", 48000);
    // This call makes the deadlock possible: a stop that kept the lock while joining would wait
    // for a thread that is itself waiting for the lock here.
    onSwitch = [&](AsioLong) {
        AsioLong in = 0, out = 0;
        EXPECT_EQ(driver_->getLatencies(&in, &out), ASE_OK);
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // The count runs on through all rounds, so each waits for two switches beyond its own
        // start. That way the stops meet a run that is really going.
        const std::uint64_t before = switches;
        ASSERT_EQ(driver_->start(), ASE_OK);
        ASSERT_TRUE(WaitFor([&] { return switches >= before + 2; }));
        std::vector<std::thread> stoppers;
        // With the call below, five stops compete for one run, and each has to answer ASE_OK,
        // whether or not it is the one that joins the thread.
        for (int t = 0; t < 4; ++t)
            stoppers.emplace_back([&] { EXPECT_EQ(driver_->stop(), ASE_OK); });
        EXPECT_EQ(driver_->stop(), ASE_OK);
        for (auto& t : stoppers)
            t.join();
        EXPECT_EQ(driver_->getSamplePosition(nullptr, nullptr), ASE_SPNotAdvancing);
        // Read after all the stoppers are joined, so the run must have ended by whichever stop
        // came last.
        const std::uint64_t after = switches;
        EXPECT_EQ(driver_->stop(), ASE_OK);  // stopping a stopped driver is harmless
        EXPECT_EQ(switches.load(), after) << "no switch after the stop returned";
    }
    onSwitch = nullptr;
}

TEST_F(AlsaDriverTest, RateChangesReopenTheDeviceAtTheNewRate)
{
    const std::filesystem::path log = DataFolder() / "alsa.log";
    // Removed first, so the lines found below were written by this test and their order is that of
    // the loop.
    std::filesystem::remove(log);
    for (double rate : {44100.0, 96000.0, 192000.0}) {
        ASSERT_EQ(device_.Open(ListName("velmar_dac"), rate, 0, TestHost::Callbacks()), 0);
        ASIOSampleRate now = 0;
        ASSERT_EQ(ASIOGetSampleRate(&now), ASE_OK);
        EXPECT_EQ(now, rate);
        // PlayPattern closes the device, so each rate goes through a full open, and the recording
        // read next holds that rate's halves.
        const std::uint64_t filled = PlayPattern(4);
        const auto got = ReadRecording("velmar_dac.raw");
        const auto want = ExpectedBytes(filled, units_, 2, "S32_LE");
        ASSERT_FALSE(got.empty());
        ASSERT_LE(got.size(), want.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
    }
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each search gives the first place where the format and rate appear, so growing offsets mean
    // the device was opened in the order of the loop.
    const auto a = text.find("S32_LE 44100 Hz");
    const auto b = text.find("S32_LE 96000 Hz");
    const auto c = text.find("S32_LE 192000 Hz");
    ASSERT_NE(a, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // find answers npos, the largest value, for a missing text. A missing 96000 line fails b < c,
    // but a missing 192000 line would pass it, so c is checked by itself.
    EXPECT_NE(c, std::string::npos);
    // A rate outside the DAC's range is refused, never resampled.
    EXPECT_EQ(device_.Open(ListName("velmar_dac"), 32000, 0, TestHost::Callbacks()),
              CAsioOutputDevice::kRateRefused);
}

}  // namespace
}  // namespace velmar::test
