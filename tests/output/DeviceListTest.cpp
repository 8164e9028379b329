/*
 * Checks how CDevNameInfo joins ASIO driver entries and bridge endpoints into one ordered list
 * with names, kinds, lead-in and flags, and how USB identifiers are taken from text and from
 * sysfs. The list tests pass Build made-up drivers and the holder's bridge, whose test library is
 * switched between numbered modes. The identifier tests use a temporary sysfs tree or plain
 * strings. The mode lives in the library and not in the fixture, so teardown sets it back to 0
 * before the base class lets the holder go.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "output/CDevNameInfo.h"
#include "output/DeviceFixture.h"
#include "output/UsbIds.h"
#include "platform/CModule.h"
#include "support/TestEnvironment.h"

namespace velmar::test {
namespace {

// The factory yields a null driver, which is enough because these tests read the list and never
// open an entry. A card of -1 means no ALSA card: ReadAlsaCardUsbIds gives no identifiers for it.
AsioDriverEntry Driver(const std::string& name, int card = -1)
{
    AsioDriverEntry entry;
    entry.name = name;
    entry.alsaCard = card;
    entry.create = [] { return std::shared_ptr<IAsioDriver>(); };
    return entry;
}

// Works on the library through its own handle, which is static so that it is loaded once and stays
// loaded. The tests depend on the holder's bridge using the same loaded library, so that a mode
// set here changes what the next Build enumerates.
void SetBridgeMode(int mode)
{
    static CModule module;
    if (!module.Loaded())
        module.Load(TestBridgeFolder() / CAsioWrapperImpl::kLibraryName);
    auto set = reinterpret_cast<void (*)(int)>(module.Symbol("TestBridgeSetMode"));
    // A fatal assertion returns from this helper only; the calling test carries on with the mode
    // unchanged.
    ASSERT_NE(set, nullptr);
    set(mode);
}

// A sysfs tree in which card<N>/device links to a USB interface whose parent
// device holds the identifiers.
void FakeUsbCard(const std::filesystem::path& sysfs, int card, const char* vendor,
                 const char* product)
{
    const auto usbDevice = sysfs / "devices" / ("usb" + std::to_string(card)) / "1-1";
    std::filesystem::create_directories(usbDevice / "1-1:1.0");
    std::ofstream(usbDevice / "idVendor") << vendor << "\n";
    std::ofstream(usbDevice / "idProduct") << product << "\n";
    const auto cardFolder = sysfs / "class" / "sound" / ("card" + std::to_string(card));
    std::filesystem::create_directories(cardFolder);
    // The link ends one level below the identifier files, so a reader has to climb to the parent.
    // For card 3, class/sound/card3/device leads to devices/usb3/1-1/1-1:1.0, while idVendor lies
    // in devices/usb3/1-1.
    std::filesystem::create_directory_symlink(usbDevice / "1-1:1.0", cardFolder / "device");
}

class DeviceListTest : public DeviceTest {
protected:
    void TearDown() override
    {
        // Has to come before the base teardown, which destroys the holder, so that the next test
        // starts with the default endpoints.
        SetBridgeMode(0);
        DeviceTest::TearDown();
    }
};

TEST_F(DeviceListTest, DriversFirstThenBridgeEndpointsInOrder)
{
    CDevNameInfo list;
    // "Second driver" is passed first on purpose: the list has to keep the given order, and a
    // sorted one would fail.
    list.Build({Driver("Second driver"), Driver("First driver")}, &holder_->Bridge());
    const std::vector<std::u16string> expected = {
        u"Second driver",          u"First driver",          u"WASAPI: Desk DAC",
        u"WASAPI: Desk DAC Pro",   u"WASAPI: Desk DAC Mini", u"WASAPI: Speakers",
        u"WASAPI: Lower Case DAC", u"WASAPI: Bare DAC",      u"WASAPI: VELMAR Studio",
        u"WASAPI: File capture",
    };
    ASSERT_EQ(list.GetCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.GetName(i), expected[i]);
        EXPECT_EQ(list.Entries()[i].kind, i < 2 ? kDeviceKindAsio : kDeviceKindWasapi);
    }
    // An index equal to the count is allowed and gives an empty name and zero flags.
    EXPECT_EQ(list.GetName(expected.size()), u"");
    EXPECT_EQ(list.GetFlags(expected.size()), 0);
}

TEST_F(DeviceListTest, KnownDevicesAndDefaults)
{
    TempDir sysfs;
    FakeUsbCard(sysfs.path(), 1, "1f3a", "a3e7");
    FakeUsbCard(sysfs.path(), 2, "1f3a", "0002");
    CDevNameInfo list;
    // The first two drivers differ in card number only, so the product read from sysfs decides
    // between them: card 1 has a3e7 and gets flags 3, card 2 has 0002 and gets 0.
    list.Build({Driver("VELMAR USB Audio: USB Audio (hw:1,0)", 1),
                Driver("VELMAR USB Audio: USB Audio (hw:2,0)", 2),
                Driver("Other card: Analog (hw:0,0)", 0), Driver("File capture")},
               &holder_->Bridge(), sysfs.path());
    struct Expect {
        std::u16string name;
        double leadIn;
        std::uint8_t flags;
    };
    const Expect rows[] = {
        {u"VELMAR USB Audio: USB Audio (hw:1,0)", 0.1, 3},  // name and both identifiers match
        {u"VELMAR USB Audio: USB Audio (hw:2,0)", 0.1, 0},  // another product
        {u"Other card: Analog (hw:0,0)", 0.1, 0},           // no USB device behind it
        {u"File capture", 0.1, 3},
        {u"WASAPI: Desk DAC", 0.1, 0},  // right identifiers, but the name is not ours
        {u"WASAPI: VELMAR Studio", 0.1, 3},
    };
    for (const Expect& e : rows) {
        const auto it = std::find_if(list.Entries().begin(), list.Entries().end(),
                                     [&](const DeviceEntry& d) { return d.name == e.name; });
        // Must be fatal, as the iterator is dereferenced next.
        ASSERT_NE(it, list.Entries().end());
        EXPECT_EQ(it->leadInSeconds, e.leadIn);
        EXPECT_EQ(it->flags, e.flags) << std::string(e.name.begin(), e.name.end());
    }
}

TEST_F(DeviceListTest, EndpointLimits)
{
    CDevNameInfo list;
    SetBridgeMode(1);  // 70 claimed: at most 64 are taken
    list.Build({}, &holder_->Bridge());
    EXPECT_EQ(list.GetCount(), 64u);
    // Index 63 is the last of the 64 kept, so the surplus is cut from the end.
    EXPECT_EQ(list.GetName(63), u"WASAPI: Sink 63");

    SetBridgeMode(3);  // a 128-unit name and a 256-unit identifier are passed over
    list.Build({}, &holder_->Bridge());
    ASSERT_EQ(list.GetCount(), 2u);
    // 127 units is the longest endpoint name that passes. The eight units of the prefix are added
    // on top, so the listed name has 135.
    EXPECT_EQ(list.GetName(0), u"WASAPI: " + std::u16string(127, u'a'));
    EXPECT_EQ(list.GetName(1), u"WASAPI: Last");

    SetBridgeMode(2);  // a failed enumeration contributes nothing
    // The driver entry survives the failed enumeration. The count of 1 also shows that Build
    // replaces the earlier list and does not add to it.
    list.Build({Driver("Only driver")}, &holder_->Bridge());
    ASSERT_EQ(list.GetCount(), 1u);
    list.Build({}, nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(DeviceListTest, BuiltInListHasTheCaptureDevices)
{
    CDevNameInfo list;
    list.Build();
    ASSERT_GE(list.GetCount(), 2u);
    EXPECT_EQ(list.GetName(0), u"File capture");
    EXPECT_EQ(list.GetName(1), u"File capture (unpaced)");
    EXPECT_EQ(list.GetFlags(0), 3);
    EXPECT_EQ(list.GetName(2), u"WASAPI: Desk DAC");  // the holder's bridge follows
}

TEST(UsbIds, ParsedFromIdentifiers)
{
    // The third row has a valid vendor but only three product digits, and both values come back as
    // -1: identifiers are taken as a pair or not at all.
    const std::tuple<const char*, int, int> rows[] = {
        {"USB\\VID_1F3A&PID_A3E7&MI_00\\7&1", 0x1F3A, 0xA3E7},
        {"\\\\?\\usb#vid_1f3a&pid_a3e9#5&1#{guid}", 0x1F3A, 0xA3E9},
        {"USB\\VID_1F3A&PID_A3E", -1, -1},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo", -1, -1},
        {"", -1, -1},
    };
    for (const auto& [text, vendor, product] : rows) {
        const UsbIds ids = ParseUsbIds(text);
        EXPECT_EQ(ids.vendor, vendor) << text;
        EXPECT_EQ(ids.product, product) << text;
    }
}

TEST(UsbIds, ReadFromSysfsThroughTheDeviceLink)
{
    TempDir sysfs;
    FakeUsbCard(sysfs.path(), 3, "1f3a", "A3E9");
    const UsbIds ids = ReadAlsaCardUsbIds(3, sysfs.path());
    EXPECT_EQ(ids.vendor, 0x1F3A);
    EXPECT_EQ(ids.product, 0xA3E9);
    EXPECT_EQ(ReadAlsaCardUsbIds(4, sysfs.path()).vendor, -1);
    EXPECT_EQ(ReadAlsaCardUsbIds(-1, sysfs.path()).vendor, -1);
    // Damaged attributes give no identifiers.
    const auto usb = sysfs.path() / "devices" / "usb3" / "1-1";
    // Opening the stream truncates the old file. idVendor is still good, yet the vendor is
    // expected to be -1, since one bad half voids the pair.
    std::ofstream(usb / "idProduct") << "zz99\n";
    EXPECT_EQ(ReadAlsaCardUsbIds(3, sysfs.path()).vendor, -1);
}

}  // namespace
}  // namespace velmar::test
