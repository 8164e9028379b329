#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "output/AsioDevice.h"
#include "output/CAsioOutputDevice.h"
#include "output/DeviceFixture.h"
#include "output/drivers/capture/CCaptureDriverProvider.h"

namespace velmar::test {
namespace {

// Names are passed in as UTF-16; ASIOInit gives the same name back as narrow text.
const std::u16string kUnpaced = u"File capture (unpaced)";

// Every device function with harmless arguments.
struct NamedCall {
    // Printed when an expectation fails, since the loops over all calls share one source line.
    const char* name;
    std::function<ASIOError()> call;
};

// The variables are static because the returned calls run after this function has ended, and
// because lambdas without captures may use them. ASIOInit and ASIOCreateBuffers are left out: they
// also change what the caller passes in, so the tests check them separately.
std::vector<NamedCall> AllCalls()
{
    static AsioLong a, b, c, d;
    static double rate;
    static ASIOSamples pos;
    static ASIOTimeStamp stamp;
    static ASIOChannelInfo info;
    static ASIOClockSource clocks[1];
    static ASIOIoFormat format;
    return {
        {"ASIOStart", [] { return ASIOStart(); }},
        {"ASIOStop", [] { return ASIOStop(); }},
        {"ASIOGetChannels", [] { return ASIOGetChannels(&a, &b); }},
        {"ASIOGetLatencies", [] { return ASIOGetLatencies(&a, &b); }},
        {"ASIOGetBufferSize", [] { return ASIOGetBufferSize(&a, &b, &c, &d); }},
        {"ASIOCanSampleRate", [] { return ASIOCanSampleRate(44100); }},
        {"ASIOGetSampleRate", [] { return ASIOGetSampleRate(&rate); }},
        {"ASIOSetSampleRate", [] { return ASIOSetSampleRate(44100); }},
        {"ASIOGetClockSources",
         [] {
             // The count is read as well as written: it announces room for one entry, the size of
             // clocks. Other calls write to the same variable, so it is set anew each time.
             a = 1;
             return ASIOGetClockSources(clocks, &a);
         }},
        {"ASIOSetClockSource", [] { return ASIOSetClockSource(0); }},
        {"ASIOGetSamplePosition", [] { return ASIOGetSamplePosition(&pos, &stamp); }},
        {"ASIOGetChannelInfo",
         [] {
             // Cleared each time, which makes it a question about output channel 0.
             info = {};
             return ASIOGetChannelInfo(&info);
         }},
        {"ASIODisposeBuffers", [] { return ASIODisposeBuffers(); }},
        {"ASIOControlPanel", [] { return ASIOControlPanel(); }},
        {"ASIOFuture", [] { return ASIOFuture(kAsioCanDoIoFormat, &format); }},
        {"ASIOOutputReady", [] { return ASIOOutputReady(); }},
        {"ASIOExit", [] { return ASIOExit(); }},
    };
}

// Without a holder the answer is ASE_InvalidMode, whereas a holder without a driver answers
// ASE_NotPresent, as the next test shows. This one uses no fixture and removes the holder itself.
TEST(AsioDeviceNoHolder, EveryFunctionAnswersInvalidMode)
{
    CAsioDeviceHolder::Destroy();
    for (const NamedCall& c : AllCalls())
        EXPECT_EQ(c.call(), ASE_InvalidMode) << c.name;
    ASIODriverInfo info{};
    EXPECT_EQ(ASIOInit(&info), ASE_InvalidMode);
    EXPECT_STREQ(info.name, "No ASIO Driver");
    // The pointers start out non-null, with any address at hand, so that finding null afterwards
    // proves the failed call cleared them.
    ASIOBufferInfo buffers[1] = {{ASIOFalse, 0, {&info, &info}}};
    EXPECT_EQ(ASIOCreateBuffers(buffers, 1, 448, TestHost::Callbacks()), ASE_InvalidMode);
    EXPECT_EQ(buffers[0].buffers[0], nullptr);
    EXPECT_EQ(ASIOGetSelectedFlags(), 0u);
    EXPECT_FALSE(AsioLoadDriverByName(kUnpaced));
    EXPECT_FALSE(ProbeOutputDevice(kUnpaced));
}

class AsioDeviceTest : public DeviceTest {};

TEST_F(AsioDeviceTest, WithoutDriverEveryFunctionAnswersNotPresent)
{
    for (const NamedCall& c : AllCalls())
        EXPECT_EQ(c.call(), ASE_NotPresent) << c.name;
    ASIODriverInfo info{};
    // A name already filled in must be replaced even though the call fails.
    std::strcpy(info.name, "something");
    EXPECT_EQ(ASIOInit(&info), ASE_NotPresent);
    EXPECT_STREQ(info.name, "No ASIO Driver");
    int dummy = 0;
    // Two entries with both halves set, to see that the clearing covers the whole array and not
    // just its first element.
    ASIOBufferInfo buffers[2] = {{ASIOFalse, 0, {&dummy, &dummy}},
                                 {ASIOFalse, 1, {&dummy, &dummy}}};
    EXPECT_EQ(ASIOCreateBuffers(buffers, 2, 448, TestHost::Callbacks()), ASE_NotPresent);
    for (const auto& b : buffers) {
        EXPECT_EQ(b.buffers[0], nullptr);
        EXPECT_EQ(b.buffers[1], nullptr);
    }
    EXPECT_EQ(ASIOGetSelectedFlags(), 0u);
}

TEST_F(AsioDeviceTest, UnknownNameDoesNotLoad)
{
    EXPECT_FALSE(AsioLoadDriverByName(u"No such device"));
    EXPECT_FALSE(AsioLoadDriverByName(u""));
    EXPECT_FALSE(ASIOBridgeInUse());
    AsioLong in = 0, out = 0;
    // A failed load must not leave a half-loaded driver behind.
    EXPECT_EQ(ASIOGetChannels(&in, &out), ASE_NotPresent);
}

TEST_F(AsioDeviceTest, InitFillsDriverInformation)
{
    ASSERT_TRUE(AsioLoadDriverByName(kUnpaced));
    ASIODriverInfo info{};
    ASSERT_EQ(ASIOInit(&info), ASE_OK);
    EXPECT_STREQ(info.name, "File capture (unpaced)");
    // The message holds text after a success too, so the return value is what tells the outcome,
    // not an empty message.
    EXPECT_STREQ(info.errorMessage, "No ASIO Driver Error");
    EXPECT_EQ(info.driverVersion, 1);
    EXPECT_EQ(ASIOGetSelectedFlags(), 0u);
    EXPECT_FALSE(ASIOBridgeInUse());
    EXPECT_EQ(ASIOExit(), ASE_OK);
    // The first exit drops the driver, so a second one finds none.
    EXPECT_EQ(ASIOExit(), ASE_NotPresent);
}

TEST_F(AsioDeviceTest, RefusingDriverIsForgotten)
{
    // A capture folder that cannot exist: its parent is a file.
    const std::filesystem::path blocker = CaptureFolder().parent_path() / "blocker";
    std::filesystem::create_directories(blocker.parent_path());
    {
        // The temporary stream writes and closes within this statement, so the file is on disk
        // before the driver looks at it.
        std::ofstream(blocker) << "x";
    }
    CaptureOptions options;
    options.name = "Refusing capture";
    // A folder below a regular file cannot be created whatever the user's rights, so the refusal
    // does not depend on who runs the test.
    options.folder = blocker / "capture";
    CScopedDriverProvider variant(std::make_shared<CCaptureVariantProvider>(options));

    // Loading succeeds because the folder is only needed on init; the refusal shows up there, with
    // the driver's own message.
    ASSERT_TRUE(AsioLoadDriverByName(u"Refusing capture"));
    ASIODriverInfo info{};
    EXPECT_EQ(ASIOInit(&info), ASE_NotPresent);
    EXPECT_NE(std::string(info.errorMessage).find("cannot create the capture folder"),
              std::string::npos)
        << info.errorMessage;
    AsioLong in = 0, out = 0;
    EXPECT_EQ(ASIOGetChannels(&in, &out), ASE_NotPresent);  // forgotten at once

    CAsioOutputDevice device;
    // Open() reports a driver that loads but refuses to start like a missing one.
    EXPECT_EQ(device.Open(u"Refusing capture", 44100, 0, TestHost::Callbacks()),
              CAsioOutputDevice::kNotAvailable);
    EXPECT_FALSE(ProbeOutputDevice(u"Refusing capture"));
    std::filesystem::remove(blocker);
}

// One way to open the device and what must come of it. The transport is 0 for PCM and 1 for DSD;
// frames is the expected length of one buffer half, and logLine the first line of the capture log.
struct OpenCase {
    double rate;
    int transport;
    ASIOSampleType type;
    AsioLong frames;
    const char* logLine;
};

class AsioDeviceOpenTest : public DeviceTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(AsioDeviceOpenTest, OpensForRateAndTransport)
{
    const OpenCase& c = GetParam();
    CAsioOutputDevice device;
    device.SetPlayedChannels(2);  // of the device's eight
    ASSERT_EQ(device.Open(kUnpaced, c.rate, c.transport, TestHost::Callbacks()),
              CAsioOutputDevice::kOpened);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.OpenRate(), c.rate);
    EXPECT_EQ(device.Transport(), c.transport);
    EXPECT_EQ(device.OutputChannels(), 2);
    EXPECT_EQ(device.BufferFrames(), c.frames);
    EXPECT_TRUE(device.TakesOutputReady());
    EXPECT_EQ(device.OutputLatency(), c.frames);
    const std::size_t bytes = AsioBufferHalfBytes(c.type, std::size_t(c.frames));
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(device.ChannelInfo(ch).type, c.type);
        EXPECT_EQ(device.ChannelInfo(ch).isActive, ASIOTrue);
        for (void* half : device.BufferInfo(ch).buffers) {
            ASSERT_NE(half, nullptr);
            const auto* p = static_cast<const std::uint8_t*>(half);
            EXPECT_TRUE(std::all_of(p, p + bytes, [](std::uint8_t b) { return b == 0; }));
        }
    }
    ASIOIoFormat format{};
    ASSERT_EQ(ASIOFuture(kAsioGetIoFormat, &format), ASE_SUCCESS);
    EXPECT_EQ(format.FormatType, c.transport == 1 ? kASIODSDFormat : kASIOPCMFormat);
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.OpenRate(), 0);
    EXPECT_EQ(ReadCaptureLog(CaptureFolder()), (std::vector<std::string>{c.logLine, "close"}));
}

// The buffers last about 50 ms: 400 frames at 8000 and 141120 at 2822400 are exact, while 2205 at
// 44100 comes out as 2208. At 22579200 the same span would be 1128960 frames, but 1048576 is
// expected, so very high rates get a shorter one.
INSTANTIATE_TEST_SUITE_P(
    Rates, AsioDeviceOpenTest,
    ::testing::Values(OpenCase{44100, 0, ASIOSTInt32LSB, 2208, "open 44100 pcm 2 2208"},
                      OpenCase{2822400, 1, ASIOSTDSDInt8MSB1, 141120, "open 2822400 dsd 2 141120"},
                      OpenCase{8000, 0, ASIOSTInt32LSB, 400, "open 8000 pcm 2 400"},
                      OpenCase{22579200, 1, ASIOSTDSDInt8MSB1, 1048576,
                               "open 22579200 dsd 2 1048576"}));

TEST_F(AsioDeviceTest, TransportMinusOneKeepsTheLastOne)
{
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 2822400, 1, TestHost::Callbacks()), 0);
    // Opened again without a Close() in between, which has to replace the running device. The -1
    // takes over transport 1, so the samples stay DSD.
    ASSERT_EQ(device.Open(kUnpaced, 5644800, -1, TestHost::Callbacks()), 0);
    EXPECT_EQ(device.Transport(), 1);
    EXPECT_EQ(device.ChannelInfo(0).type, ASIOSTDSDInt8MSB1);
    // An explicit 0 goes back to PCM; only -1 looks at the previous transport.
    ASSERT_EQ(device.Open(kUnpaced, 44100, 0, TestHost::Callbacks()), 0);
    EXPECT_EQ(device.ChannelInfo(1).type, ASIOSTInt32LSB);
    device.Close();
}

TEST_F(AsioDeviceTest, RefusedRateAnswersMinusOneAndCloses)
{
    CaptureOptions options;
    options.name = "Capture up to 48 kHz";
    options.pace = 0;
    options.maxRate = 48000;
    // Keeps the variant registered until the end of the test; the device can only be found by name
    // during that time.
    CScopedDriverProvider variant(std::make_shared<CCaptureVariantProvider>(options));
    CAsioOutputDevice device;
    EXPECT_EQ(device.Open(u"Capture up to 48 kHz", 96000, 0, TestHost::Callbacks()),
              CAsioOutputDevice::kRateRefused);
    EXPECT_FALSE(device.IsOpen());
    AsioLong in = 0, out = 0;
    // After a refused rate the driver is released too, although it had loaded and initialised.
    EXPECT_EQ(ASIOGetChannels(&in, &out), ASE_NotPresent);
    // The same object can be used again, and the limit itself, 48000, is still allowed.
    EXPECT_EQ(device.Open(u"Capture up to 48 kHz", 48000, 0, TestHost::Callbacks()),
              CAsioOutputDevice::kOpened);
    device.Close();
    // The built-in capture devices take the whole range and nothing beyond it.
    ASSERT_TRUE(AsioLoadDriverByName(kUnpaced));
    ASIODriverInfo info{};
    ASSERT_EQ(ASIOInit(&info), ASE_OK);
    EXPECT_EQ(ASIOCanSampleRate(8000), ASE_OK);
    EXPECT_EQ(ASIOCanSampleRate(50000000), ASE_OK);
    EXPECT_EQ(ASIOCanSampleRate(7999), ASE_NoClock);
    EXPECT_EQ(ASIOCanSampleRate(50000001), ASE_NoClock);
}

TEST_F(AsioDeviceTest, UnknownDeviceIsNotAvailable)
{
    CAsioOutputDevice device;
    EXPECT_EQ(device.Open(u"Missing device", 44100, 0, TestHost::Callbacks()),
              CAsioOutputDevice::kNotAvailable);
}

TEST_F(AsioDeviceTest, EightChannelVariantOpensEightBuffers)
{
    CaptureOptions options;
    options.name = "File capture 8ch";
    options.channels = 8;
    options.pace = 0;
    CScopedDriverProvider variant(std::make_shared<CCaptureVariantProvider>(options));
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(u"File capture 8ch", 96000, 0, TestHost::Callbacks()), 0);
    EXPECT_EQ(device.OutputChannels(), 8);
    // Looks at the second half of every channel, so a driver that fills in only the first is
    // noticed.
    for (int c = 0; c < 8; ++c)
        EXPECT_NE(device.BufferInfo(c).buffers[1], nullptr);
    device.Close();
    // Again 50 ms, 4800 frames at 96000, whatever the channel count. at() throws on an empty log,
    // which fails the test in an orderly way.
    EXPECT_EQ(ReadCaptureLog(CaptureFolder()).at(0), "open 96000 pcm 8 4800");
}

// The message function needs neither driver nor holder, so there is no fixture. With
// kAsioSelectorSupported the value names the selector asked about; in the later rows the selector
// is sent itself. The two can differ: time code and input monitor are announced as supported, yet
// the messages themselves answer 0. Unknown selectors answer 0 both ways.
TEST(AsioHostMessage, AnswersAsTable)
{
    struct Row {
        AsioLong selector, value, answer;
    };
    const Row rows[] = {
        {kAsioSelectorSupported, kAsioEngineVersion, 1},
        {kAsioSelectorSupported, kAsioResetRequest, 1},
        {kAsioSelectorSupported, kAsioBufferSizeChange, 0},
        {kAsioSelectorSupported, kAsioResyncRequest, 1},
        {kAsioSelectorSupported, kAsioLatenciesChanged, 1},
        {kAsioSelectorSupported, kAsioSupportsTimeInfo, 1},
        {kAsioSelectorSupported, kAsioSupportsTimeCode, 1},
        {kAsioSelectorSupported, kAsioMMCCommand, 0},
        {kAsioSelectorSupported, kAsioSupportsInputMonitor, 1},
        {kAsioSelectorSupported, 11, 0},
        {kAsioSelectorSupported, 1, 0},
        {kAsioEngineVersion, 0, 2},
        {kAsioResetRequest, 0, 1},
        {kAsioResyncRequest, 0, 1},
        {kAsioLatenciesChanged, 0, 1},
        {kAsioSupportsTimeInfo, 0, 1},
        {kAsioBufferSizeChange, 0, 0},
        {kAsioSupportsTimeCode, 0, 0},
        {kAsioSupportsInputMonitor, 0, 0},
        {0, 0, 0},
        {99, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AsioHostMessage(r.selector, r.value, nullptr, nullptr), r.answer)
            << "selector " << r.selector << " value " << r.value;
}

TEST_F(AsioDeviceTest, ProbeLoadsAskAndCloses)
{
    EXPECT_TRUE(ProbeOutputDevice(u"File capture"));
    EXPECT_TRUE(ProbeOutputDevice(kUnpaced));
    EXPECT_FALSE(ProbeOutputDevice(u"Missing device"));
    EXPECT_FALSE(ProbeOutputDevice(u""));
    AsioLong in = 0, out = 0;
    EXPECT_EQ(ASIOGetChannels(&in, &out), ASE_NotPresent);  // closed again

    // A device that reports no outputs is not available.
    CaptureOptions none;
    none.name = "Silent capture";
    // This driver loads and initialises, so only the channel count can turn the probe down.
    none.channels = 0;
    CScopedDriverProvider variant(std::make_shared<CCaptureVariantProvider>(none));
    EXPECT_FALSE(ProbeOutputDevice(u"Silent capture"));
}

// A host whose asioMessage asks the driver back while the buffers are made.
AsioLong ReenteringMessage(AsioLong selector, AsioLong value, void* message, double* opt)
{
    // The call comes while the driver is still inside ASIOCreateBuffers. A lock held over that
    // call and not open to re-entry would hang here.
    AsioLong a, b, c, d;
    // An expectation and not an assertion, as the latter returns without a value and this function
    // must give one.
    EXPECT_EQ(ASIOGetBufferSize(&a, &b, &c, &d), ASE_OK);
    return AsioHostMessage(selector, value, message, opt);
}

TEST_F(AsioDeviceTest, HostMayCallBackWhileBuffersAreMade)
{
    // A copy, so that exchanging one callback does not affect other tests that use the shared
    // table.
    ASIOCallbacks callbacks = *TestHost::Callbacks();
    callbacks.asioMessage = &ReenteringMessage;
    CAsioOutputDevice device;
    ASSERT_EQ(device.Open(kUnpaced, 44100, 0, &callbacks), 0);
    device.Close();
}

TEST_F(AsioDeviceTest, CaptureDriverChecksItsArguments)
{
    ASSERT_TRUE(AsioLoadDriverByName(kUnpaced));
    ASIODriverInfo info{};
    ASSERT_EQ(ASIOInit(&info), ASE_OK);
    EXPECT_EQ(ASIOStart(), ASE_InvalidMode);  // no buffers yet
    ASIOBufferInfo input[1] = {{ASIOTrue, 0, {}}};
    EXPECT_EQ(ASIOCreateBuffers(input, 1, 448, TestHost::Callbacks()), ASE_InvalidMode);
    ASIOBufferInfo twice[2] = {{ASIOFalse, 0, {}}, {ASIOFalse, 0, {}}};
    EXPECT_EQ(ASIOCreateBuffers(twice, 2, 448, TestHost::Callbacks()), ASE_InvalidParameter);
    ASIOBufferInfo ninth[1] = {{ASIOFalse, 8, {}}};  // of eight outputs
    EXPECT_EQ(ASIOCreateBuffers(ninth, 1, 448, TestHost::Callbacks()), ASE_InvalidParameter);
    ASIOBufferInfo ok[1] = {{ASIOFalse, 1, {}}};
    EXPECT_EQ(ASIOCreateBuffers(ok, 1, 32, TestHost::Callbacks()), ASE_InvalidParameter);
    ASIOCallbacks none{};
    EXPECT_EQ(ASIOCreateBuffers(ok, 1, 448, &none), ASE_InvalidParameter);
    ASIOIoFormat dsd{};
    dsd.FormatType = kASIODSDFormat;
    ASSERT_EQ(ASIOFuture(kAsioSetIoFormat, &dsd), ASE_SUCCESS);
    EXPECT_EQ(ASIOCreateBuffers(ok, 1, 452, TestHost::Callbacks()), ASE_InvalidParameter);
    ASSERT_EQ(ASIOCreateBuffers(ok, 1, 448, TestHost::Callbacks()), ASE_OK);
    ASIOIoFormat pcm{};
    pcm.FormatType = kASIOPCMFormat;
    EXPECT_EQ(ASIOFuture(kAsioSetIoFormat, &pcm), ASE_InvalidMode);  // buffers are for DSD
    ASIOIoFormat other{};
    other.FormatType = 7;
    EXPECT_EQ(ASIOFuture(kAsioCanDoIoFormat, &other), ASE_NotPresent);
    EXPECT_EQ(ASIOFuture(0x12345678, nullptr), ASE_InvalidParameter);
    ASIOChannelInfo channel{};
    channel.channel = 0;
    ASSERT_EQ(ASIOGetChannelInfo(&channel), ASE_OK);
    EXPECT_EQ(channel.isActive, ASIOFalse);  // only channel 1 has buffers
    channel.channel = 8;
    EXPECT_EQ(ASIOGetChannelInfo(&channel), ASE_InvalidParameter);
    ASIOSamples pos{};
    ASIOTimeStamp stamp{};
    EXPECT_EQ(ASIOGetSamplePosition(&pos, &stamp), ASE_SPNotAdvancing);
    EXPECT_EQ(ASIODisposeBuffers(), ASE_OK);
    EXPECT_EQ(ASIODisposeBuffers(), ASE_InvalidMode);
}

}  // namespace
}  // namespace velmar::test
