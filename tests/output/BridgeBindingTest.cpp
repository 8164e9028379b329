#include <gtest/gtest.h>

#include <string>

#include "output/AsioDevice.h"
#include "output/CAsioOutputDevice.h"
#include "output/CAsioWrapperImpl.h"
#include "output/DeviceFixture.h"
#include "platform/CModule.h"
#include "support/TestEnvironment.h"

namespace velmar::test {
namespace {

// The test library's own controls, reached through a second handle on it.
class TestBridgeControl {
public:
    TestBridgeControl()
    {
        module_.Load(TestBridgeFolder() / CAsioWrapperImpl::kLibraryName);
        setMode_ = reinterpret_cast<void (*)(int)>(module_.Symbol("TestBridgeSetMode"));
        last_ = reinterpret_cast<int (*)(char16_t*, int, std::uint32_t*)>(
            module_.Symbol("TestBridgeLastSelection"));
    }
    ~TestBridgeControl()
    {
        if (setMode_ != nullptr)
            setMode_(0);
    }
    bool Ready() const { return setMode_ != nullptr && last_ != nullptr; }
    void SetMode(int mode) { setMode_(mode); }
    // The name and flags of the last selection, and how many there were.
    int LastSelection(std::u16string& name, std::uint32_t& flags)
    {
        char16_t buffer[256] = {};
        const int count = last_(buffer, 255, &flags);
        name = buffer;
        return count;
    }

private:
    CModule module_;
    void (*setMode_)(int) = nullptr;
    int (*last_)(char16_t*, int, std::uint32_t*) = nullptr;
};

class BridgeBindingTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(control_.Ready());
        ASSERT_TRUE(holder_->Bridge().Loaded()) << holder_->Bridge().LoadError();
    }
    TestBridgeControl control_;
};

TEST_F(BridgeBindingTest, ExportedNamesAreBoundAndMissingOnesStayEmpty)
{
    const auto& fn = holder_->Bridge().Fn();
    const std::pair<const char*, bool> names[] = {
        {"Init", fn.Init != nullptr},
        {"Exit", fn.Exit != nullptr},
        {"Start", fn.Start != nullptr},
        {"Stop", fn.Stop != nullptr},
        {"GetChannels", fn.GetChannels != nullptr},
        {"GetBufferSize", fn.GetBufferSize != nullptr},
        {"CanSampleRate", fn.CanSampleRate != nullptr},
        {"SetSampleRate", fn.SetSampleRate != nullptr},
        {"GetChannelInfo", fn.GetChannelInfo != nullptr},
        {"CreateBuffers", fn.CreateBuffers != nullptr},
        {"DisposeBuffers", fn.DisposeBuffers != nullptr},
        {"EnumerateWASAPIDevices", fn.EnumerateWASAPIDevices != nullptr},
        {"SelectWASAPIDevice", fn.SelectWASAPIDevice != nullptr},
        {"GetSelectedFlags", fn.GetSelectedFlags != nullptr},
    };
    for (const auto& [name, bound] : names)
        EXPECT_TRUE(bound) << name;
    EXPECT_EQ(fn.GetLatencies, nullptr);
    EXPECT_EQ(fn.GetSampleRate, nullptr);
    EXPECT_EQ(fn.GetClockSources, nullptr);
    EXPECT_EQ(fn.SetClockSource, nullptr);
    EXPECT_EQ(fn.GetSamplePosition, nullptr);
    EXPECT_EQ(fn.ControlPanel, nullptr);
    EXPECT_EQ(fn.Future, nullptr);
    EXPECT_EQ(fn.OutputReady, nullptr);
}

TEST_F(BridgeBindingTest, DeviceFunctionsReachTheBridgeAndMissingOnesAnswerNotPresent)
{
    ASSERT_TRUE(AsioLoadDriverByName(u"WASAPI: Speakers"));
    EXPECT_TRUE(ASIOBridgeInUse());
    ASIODriverInfo info{};
    EXPECT_EQ(ASIOInit(&info), ASE_OK);
    AsioLong in = -1, out = -1;
    EXPECT_EQ(ASIOGetChannels(&in, &out), ASE_OK);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 2);
    AsioLong a, b, pref = 0, g;
    EXPECT_EQ(ASIOGetBufferSize(&a, &b, &pref, &g), ASE_OK);
    EXPECT_EQ(pref, 512);
    EXPECT_EQ(ASIOCanSampleRate(48000), ASE_OK);
    EXPECT_EQ(ASIOCanSampleRate(96000), ASE_NoClock);
    EXPECT_EQ(ASIOStart(), ASE_OK);
    EXPECT_EQ(ASIOStop(), ASE_OK);

    double rate = 0;
    ASIOClockSource clocks[1];
    AsioLong count = 1;
    ASIOSamples pos;
    ASIOTimeStamp stamp;
    ASIOIoFormat format{};
    EXPECT_EQ(ASIOGetLatencies(&a, &b), ASE_NotPresent);
    EXPECT_EQ(ASIOGetSampleRate(&rate), ASE_NotPresent);
    EXPECT_EQ(ASIOGetClockSources(clocks, &count), ASE_NotPresent);
    EXPECT_EQ(ASIOSetClockSource(0), ASE_NotPresent);
    EXPECT_EQ(ASIOGetSamplePosition(&pos, &stamp), ASE_NotPresent);
    EXPECT_EQ(ASIOControlPanel(), ASE_NotPresent);
    EXPECT_EQ(ASIOFuture(kAsioCanDoIoFormat, &format), ASE_NotPresent);
    EXPECT_EQ(ASIOOutputReady(), ASE_NotPresent);

    // Opening goes as far as the bridge allows: without GetLatencies it fails.
    CAsioOutputDevice device;
    EXPECT_EQ(device.Open(u"WASAPI: Speakers", 44100, 0, TestHost::Callbacks()),
              CAsioOutputDevice::kNotAvailable);
    EXPECT_EQ(device.Open(u"WASAPI: Speakers", 96000, 0, TestHost::Callbacks()),
              CAsioOutputDevice::kRateRefused);
    EXPECT_TRUE(ProbeOutputDevice(u"WASAPI: Speakers"));
}

struct FlagsCase {
    const char* endpoint;
    std::uint32_t flags;
};

class BridgeSelectionTest : public BridgeBindingTest,
                            public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(BridgeSelectionTest, SelectsByNameWithTheFlagsRule)
{
    const std::string endpoint = GetParam().endpoint;
    const std::u16string name(endpoint.begin(), endpoint.end());
    ASSERT_TRUE(AsioLoadDriverByName(u"WASAPI: " + name));
    std::u16string selected;
    std::uint32_t flags = 0;
    control_.LastSelection(selected, flags);
    EXPECT_EQ(selected, name);
    EXPECT_EQ(flags, GetParam().flags);
    EXPECT_EQ(ASIOGetSelectedFlags(), GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(Endpoints, BridgeSelectionTest,
                         ::testing::Values(FlagsCase{"Desk DAC", 0x10001},
                                           FlagsCase{"Desk DAC Pro", 0x10001},
                                           FlagsCase{"Desk DAC Mini", 1}, FlagsCase{"Speakers", 1},
                                           FlagsCase{"Lower Case DAC", 1}, FlagsCase{"Bare DAC", 1},
                                           FlagsCase{"VELMAR Studio", 1}));

TEST(BridgeFlagsRule, IdentifierTable)
{
    const std::pair<const char16_t*, std::uint32_t> rows[] = {
        {u"USB\\VID_1F3A&PID_A3E7&MI_00\\7&1", 0x10001},
        {u"USB\\VID_1F3A&PID_A3E9&", 0x10001},
        {u"USB\\VID_1F3A&PID_A3E8&MI_00", 1},
        {u"USB\\VID_1F3B&PID_A3E7&MI_00", 1},
        {u"USB\\VID_1F3A&PID_A3E7", 1},        // no "&" after the product
        {u"usb\\vid_1f3a&pid_a3e7&mi_00", 1},  // the rule is case-sensitive
        {u"XUSB\\VID_1F3A&PID_A3E7&", 1},
        {u"USB\\VID_1F3A&PID_A3E7X&", 1},
        {u"", 1},
    };
    for (const auto& [id, flags] : rows)
        EXPECT_EQ(CAsioWrapperImpl::FlagsForIdentifier(id), flags) << std::u16string(id).size();
}

TEST_F(BridgeBindingTest, NameWithoutPrefixAndUnknownEndpoints)
{
    std::u16string selected;
    std::uint32_t flags = 0;
    // The bare endpoint name selects as well.
    ASSERT_TRUE(AsioLoadDriverByName(u"Desk DAC"));
    control_.LastSelection(selected, flags);
    EXPECT_EQ(selected, u"Desk DAC");
    EXPECT_EQ(flags, 0x10001u);

    // An unknown endpoint is asked for with flags 1 and refused by the bridge.
    EXPECT_FALSE(AsioLoadDriverByName(u"WASAPI: Nowhere"));
    control_.LastSelection(selected, flags);
    EXPECT_EQ(selected, u"Nowhere");
    EXPECT_FALSE(ASIOBridgeInUse());
    AsioLong in = 0, out = 0;
    EXPECT_EQ(ASIOGetChannels(&in, &out), ASE_NotPresent);
    EXPECT_EQ(ASIOGetSelectedFlags(), 0u);
}

TEST_F(BridgeBindingTest, BuiltInDriverOfTheSameNameComesFirst)
{
    std::u16string selected;
    std::uint32_t flags = 0;
    const int before = control_.LastSelection(selected, flags);
    ASSERT_TRUE(AsioLoadDriverByName(u"File capture"));
    EXPECT_FALSE(ASIOBridgeInUse());
    EXPECT_EQ(control_.LastSelection(selected, flags), before);  // the bridge was not asked
    EXPECT_EQ(ASIOGetSelectedFlags(), 0u);
    // Loading a built-in driver after a bridge device leaves the bridge.
    ASSERT_TRUE(AsioLoadDriverByName(u"WASAPI: Desk DAC"));
    EXPECT_TRUE(ASIOBridgeInUse());
    ASSERT_TRUE(AsioLoadDriverByName(u"File capture (unpaced)"));
    EXPECT_FALSE(ASIOBridgeInUse());
}

TEST_F(BridgeBindingTest, EnumerationIsBoundedByTheBuffer)
{
    control_.SetMode(1);  // 70 endpoints claimed, 64 delivered
    EXPECT_EQ(holder_->Bridge().Enumerate().size(), 64u);
    control_.SetMode(2);  // the call fails
    EXPECT_TRUE(holder_->Bridge().Enumerate().empty());
    control_.SetMode(3);  // an identifier filling its whole field has no terminator
    const auto endpoints = holder_->Bridge().Enumerate();
    ASSERT_EQ(endpoints.size(), 4u);
    EXPECT_EQ(endpoints[2].id.size(), 256u);
    EXPECT_EQ(endpoints[3].name, u"Last");
}

TEST(BridgeBindingLoad, MissingLibraryLeavesEverythingEmpty)
{
    TempDir empty;
    CAsioWrapperImpl bridge(empty.path());
    EXPECT_FALSE(bridge.Loaded());
    EXPECT_FALSE(bridge.LoadError().empty());
    EXPECT_EQ(bridge.Fn().Init, nullptr);
    EXPECT_TRUE(bridge.Enumerate().empty());
    EXPECT_FALSE(bridge.SelectByName(u"WASAPI: Speakers"));

    // Through the device functions: no bridge device can be used.
    CAsioDeviceHolder::Create(empty.path());
    EXPECT_FALSE(AsioLoadDriverByName(u"WASAPI: Speakers"));
    EXPECT_TRUE(AsioLoadDriverByName(u"File capture"));  // everything else works
    ASIOExit();
    CAsioDeviceHolder::Destroy();
}

TEST(BridgeBindingLoad, OverlongPathLoadsNothing)
{
    const std::filesystem::path deep = "/" + std::string(4100, 'x');
    CAsioWrapperImpl bridge(deep);
    EXPECT_FALSE(bridge.Loaded());
    EXPECT_NE(bridge.LoadError().find("too long"), std::string::npos);
}

TEST(BridgeBindingLoad, DefaultFolderIsTheProgramsOwn)
{
    // The real bridge library sits beside the test program when the full tree
    // is built (not in the engine-only builds): the default binding loads
    // exactly when it is there, while the stand-in one folder down always does.
    const bool besideProgram =
        std::filesystem::exists(ModuleFolder() / CAsioWrapperImpl::kLibraryName);
    EXPECT_EQ(CAsioWrapperImpl().Loaded(), besideProgram);
    EXPECT_TRUE(CAsioWrapperImpl(TestBridgeFolder()).Loaded());
}

}  // namespace
}  // namespace velmar::test
