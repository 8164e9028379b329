// GCC 12 reports std::regex's own internals as maybe uninitialised when the
// sanitizers are on; the warning is about the library, not this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "output/CDevNameInfo.h"

#include <regex>

#include "output/CAsioDeviceHolder.h"
#include "platform/TextConvert.h"

namespace velmar {
namespace {

// Cuts to at most max units without splitting a surrogate pair.
std::u16string CutUnits(std::u16string text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    std::size_t n = max;
    // A high surrogate as the last unit kept would lose its partner. With max 256 and 0xD83D at
    // index 255, n becomes 255 and the whole pair goes.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    text.resize(n);
    return text;
}

}  // namespace

// ApplyKnownDevice stops at the first row that fits, so a narrower row must stand before a wider
// one. The table is built once, on first use.
const std::vector<KnownDevice>& CDevNameInfo::KnownDevices()
{
    // Our own converters and the built-in capture devices, which take both
    // PCM and native DSD.
    static const std::vector<KnownDevice> kRows = {
        {"VELMAR", 0x1F3A, 0xA3E7, 0.1, 3},
        {"VELMAR", 0x1F3A, 0xA3E9, 0.1, 3},
        {"^WASAPI: .*VELMAR", 0x1F3A, -1, 0.1, 3},
        {"^File capture", -1, -1, 0.1, 3},
    };
    return kRows;
}

void CDevNameInfo::ApplyKnownDevice(DeviceEntry& entry, UsbIds ids)
{
    // The defaults are written first, so an entry that fits no row still ends up with defined
    // values.
    entry.leadInSeconds = kDefaultLeadIn;
    entry.flags = 0;
    const std::string name = Utf16ToUtf8(entry.name);
    for (const KnownDevice& row : KnownDevices()) {
        if (row.vendor != -1 && row.vendor != ids.vendor)
            continue;
        if (row.product != -1 && row.product != ids.product)
            continue;
        // The pattern is searched anywhere in the name and is case-sensitive; rows meant for the
        // start of a name carry their own ^. The cheaper identifier tests come first, so a regex
        // is built just for rows that pass them.
        if (!std::regex_search(name, std::regex(row.pattern)))
            continue;
        entry.leadInSeconds = row.leadInSeconds;
        entry.flags = row.flags;
        return;
    }
}

void CDevNameInfo::Build()
{
    // The local shared_ptr keeps the holder, and with it the bridge behind the raw pointer, alive
    // until the list is built.
    const std::shared_ptr<CAsioDeviceHolder> holder = CAsioDeviceHolder::Current();
    Build(CAsioDriverList::Drivers(), holder ? &holder->Bridge() : nullptr);
}

void CDevNameInfo::Build(const std::vector<AsioDriverEntry>& drivers,
                         const CAsioWrapperImpl* bridge, const std::filesystem::path& sysfs)
{
    entries_.clear();
    for (const AsioDriverEntry& driver : drivers) {
        DeviceEntry entry;
        entry.kind = kDeviceKindAsio;
        entry.name = CutUnits(Utf8ToUtf16(driver.name), kMaxDriverNameUnits);
        ApplyKnownDevice(entry, ReadAlsaCardUsbIds(driver.alsaCard, sysfs));
        entries_.push_back(std::move(entry));
    }
    if (bridge == nullptr)
        return;
    int taken = 0;
    for (const BridgeEndpoint& endpoint : bridge->Enumerate()) {
        if (taken == kMaxEndpoints)
            break;
        // Counted before the length checks, so a skipped endpoint also uses up one of the
        // kMaxEndpoints places.
        ++taken;
        if (endpoint.name.empty() || endpoint.name.size() > kMaxEndpointNameUnits ||
            endpoint.id.size() > kMaxEndpointIdUnits)
            continue;
        DeviceEntry entry;
        entry.kind = kDeviceKindWasapi;
        entry.name = std::u16string(CAsioWrapperImpl::kDevicePrefix) + endpoint.name;
        // The lookup comes after the name is complete, because the patterns are searched in the
        // prefixed name.
        ApplyKnownDevice(entry, ParseUsbIds(Utf16ToUtf8(endpoint.id)));
        entries_.push_back(std::move(entry));
    }
}

std::u16string CDevNameInfo::GetName(std::size_t index) const
{
    // An index past the end gives an empty name, which spares callers a check against a list that
    // was rebuilt meanwhile.
    return index < entries_.size() ? entries_[index].name : std::u16string();
}

std::uint8_t CDevNameInfo::GetFlags(std::size_t index) const
{
    return index < entries_.size() ? entries_[index].flags : 0;
}

}  // namespace velmar
