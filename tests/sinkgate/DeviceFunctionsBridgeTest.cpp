// The real bridge library behind the program's own binding, device list and
// device functions, against a private PulseAudio server.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "output/AsioDevice.h"
#include "output/CAsioDeviceHolder.h"
#include "output/CDevNameInfo.h"
#include "sinkgate/BridgeTestSupport.h"
#include "sinkgate/MonitorRecorder.h"
#include "sinkgate/TestHost.h"

namespace velmar::test {
namespace {

using namespace std::chrono_literals;

// Gives each test a server and a bridge holder of its own. SetUp() starts the server before the
// library is loaded, and TearDown() takes them down in the reverse order.
class BridgeDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<PrivatePulseServer>(TestSinks());
        // Set before the checks, so that Bounded() can kill the server if a later call hangs.
        g_server = server_.get();
        ASSERT_EQ(server_->Error(), "");
        holder_ =
            CAsioDeviceHolder::Create(std::filesystem::path(SINKGATE_LIBRARY_PATH).parent_path());
        ASSERT_TRUE(holder_->Bridge().Loaded()) << holder_->Bridge().LoadError();
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown() even when SetUp() failed, so the holder may still be null.
        // The driver is closed only if a test selected a bridge device.
        if (holder_ && holder_->BridgeInUse()) {
            Bounded([] { return ASIODisposeBuffers(); });
            Bounded([] { return ASIOExit(); });
        }
        // Our reference goes before Destroy(), and the server goes last, because the calls above
        // may still talk to it. g_server is cleared first so that it never points to a deleted
        // server.
        holder_.reset();
        CAsioDeviceHolder::Destroy();
        g_server = nullptr;
        server_.reset();
    }

    std::unique_ptr<PrivatePulseServer> server_;
    std::shared_ptr<CAsioDeviceHolder> holder_;
};

TEST_F(BridgeDeviceTest, DeviceListNamesEverySinkByItsDescription)
{
    CDevNameInfo list;
    Bounded([&] {
        list.Build();
        return 0;
    });
    std::vector<DeviceEntry> wasapi;
    // The list may hold entries of other kinds, so only the bridge's are compared.
    std::copy_if(list.Entries().begin(), list.Entries().end(), std::back_inserter(wasapi),
                 [](const DeviceEntry& e) { return e.kind == kDeviceKindWasapi; });
    // TestSinks() has five sinks; the one with the 300-character description gets no entry.
    ASSERT_EQ(wasapi.size(), 4u);
    EXPECT_EQ(wasapi[0].name, u"WASAPI: Alpha Sink");
    // The server was given this letter as the two UTF-8 bytes c3 bc, and the list has to return it
    // as one UTF-16 unit.
    EXPECT_EQ(wasapi[1].name, u"WASAPI: Beta Ausgang \u00fc");
    EXPECT_EQ(wasapi[2].name, u"WASAPI: VELMAR USB DAC");
    EXPECT_EQ(wasapi[3].name, u"WASAPI: Quad Sink");
    // The USB identifiers reach the known-device table through the identifier.
    EXPECT_EQ(wasapi[0].flags, 0);
    EXPECT_EQ(wasapi[2].flags, 3);
}

TEST_F(BridgeDeviceTest, SelectionFlagsFollowTheEndpointIdentifier)
{
    ASSERT_TRUE(Bounded([] { return AsioLoadDriverByName(u"WASAPI: VELMAR USB DAC"); }));
    EXPECT_TRUE(ASIOBridgeInUse());
    // The USB sink differs from the plain one below by the bit 0x10000.
    EXPECT_EQ(ASIOGetSelectedFlags(), 0x10001u);
    ASSERT_TRUE(Bounded([] { return AsioLoadDriverByName(u"WASAPI: Alpha Sink"); }));
    EXPECT_EQ(ASIOGetSelectedFlags(), 1u);
    // An unknown name has to fail rather than select some other sink.
    EXPECT_FALSE(Bounded([] { return AsioLoadDriverByName(u"WASAPI: No Such Sink"); }));
}

// The opening sequence of the renderer, then PCM through the buffer switch:
// the sink's monitor carries it bit for bit; DSD is refused.
TEST_F(BridgeDeviceTest, DeviceFunctionsPlayPcmBitForBit)
{
    ASSERT_TRUE(Bounded([] { return AsioLoadDriverByName(u"WASAPI: Alpha Sink"); }));
    ASIODriverInfo info{};
    ASSERT_EQ(Bounded([&] { return ASIOInit(&info); }), ASE_OK);
    // Starts at -1 so that a count the call did not write cannot pass for a real one.
    AsioLong inputs = -1, outputs = -1;
    ASSERT_EQ(ASIOGetChannels(&inputs, &outputs), ASE_OK);
    ASSERT_EQ(outputs, 2);
    AsioLong minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(ASIOGetBufferSize(&minSize, &maxSize, &preferred, &granularity), ASE_OK);
    EXPECT_EQ(ASIOOutputReady(), ASE_OK);

    ASIOIoFormat format{};
    format.FormatType = kASIODSDFormat;
    // Asking for DSD must be refused without spoiling the PCM request that follows on the same
    // driver.
    EXPECT_NE(ASIOFuture(kAsioCanDoIoFormat, &format), ASE_SUCCESS);
    format.FormatType = kASIOPCMFormat;
    ASSERT_EQ(ASIOFuture(kAsioCanDoIoFormat, &format), ASE_SUCCESS);
    ASSERT_EQ(ASIOFuture(kAsioSetIoFormat, &format), ASE_SUCCESS);
    ASSERT_EQ(ASIOCanSampleRate(44100.0), ASE_OK);
    ASSERT_EQ(ASIOSetSampleRate(44100.0), ASE_OK);

    // A quarter of a second, 11025 frames, which makes 22050 interleaved words for two channels.
    const std::size_t frames = 44100 / 4;
    const std::vector<std::uint32_t> fixture = NoisyWords(frames * 2, 0xC0FFEEu);
    TestHost host(fixture, 2, false);
    // The host has to work with the same buffer size that ASIOCreateBuffers() is given below.
    host.SetBufferFrames(preferred);
    // The library's records and the program's are the same bytes.
    auto* infos = reinterpret_cast<ASIOBufferInfo*>(host.Infos().data());
    auto* callbacks = reinterpret_cast<ASIOCallbacks*>(host.Callbacks());
    // The call writes the buffer addresses into the host's own records, where the host finds them.
    ASSERT_EQ(ASIOCreateBuffers(infos, 2, preferred, callbacks), ASE_OK);
    for (AsioLong ch = 0; ch < 2; ++ch) {
        ASIOChannelInfo ci{};
        ci.channel = ch;
        ASSERT_EQ(ASIOGetChannelInfo(&ci), ASE_OK);
        EXPECT_EQ(ci.type, ASIOSTInt32LSB);
        EXPECT_EQ(ci.isActive, ASIOTrue);
    }
    AsioLong inLatency = -1, outLatency = -1;
    ASSERT_EQ(ASIOGetLatencies(&inLatency, &outLatency), ASE_OK);
    // What is written now is heard after at least one full buffer.
    EXPECT_GE(outLatency, preferred);

    // Connected before ASIOStart(), so the first words of the fixture are on the record.
    MonitorRecorder recorder("alpha", 44100, 2);
    ASSERT_TRUE(recorder.Ok()) << recorder.Error();
    ASSERT_EQ(Bounded([] { return ASIOStart(); }), ASE_OK);
    // This only shows that the host has handed over its frames. They reach the monitor later,
    // hence the second wait after ASIOStop().
    ASSERT_TRUE(WaitUntil([&] { return host.FramesHanded() >= frames; }, 10s));
    ASSERT_EQ(Bounded([] { return ASIOStop(); }), ASE_OK);
    ASSERT_TRUE(WaitUntil(
        [&] { return DropLeadingSilence(recorder.Words(), 2).size() >= fixture.size(); }, 3s));
    recorder.Finish();
    const std::vector<std::uint32_t> got = DropLeadingSilence(recorder.Words(), 2);
    // Fatal, because std::equal below reads as many words from the recording as the fixture has.
    // Words after the fixture are allowed.
    ASSERT_GE(got.size(), fixture.size());
    // Relies on the first fixture frame not being all zero, since trimming the silence would
    // remove such a frame as well.
    EXPECT_TRUE(std::equal(fixture.begin(), fixture.end(), got.begin()));
    EXPECT_TRUE(host.SwitchesInOrder());
}

}  // namespace
}  // namespace velmar::test
