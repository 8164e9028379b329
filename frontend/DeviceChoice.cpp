/*
 * Settles on an output device from a configured name or, failing that, by probing. ChooseDevice
 * gets a list suited to the name from DeviceNamesFor, matches the name with FindDevice and takes
 * over the list's spelling. With no name, or no single match, it falls back to
 * ChooseOpeningDevice. Only that fallback probes whether a device opens; a configured one is
 * merely looked up by name.
 */
#include "frontend/DeviceChoice.h"

#include <algorithm>
#include <memory>

#include "output/CAsioWrapperImpl.h"
#include "output/CDevNameInfo.h"
#include "toolkit/DefaultDevice.h"
#include "toolkit/Toolkit.h"

namespace velmar {
namespace {

// Changes A to Z only. Other letters, such as an accented capital, stay as they are and so have to
// match exactly.
std::u16string LowerAscii(std::u16string text)
{
    for (char16_t& c : text)
        c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    return text;
}

}  // namespace

std::vector<std::u16string> DeviceNames()
{
    std::vector<std::u16string> names;
    std::unique_ptr<CDevNameInfo> devices;
    if (TkEnumerateDevices(&devices) != kTkOk || !devices)
        return names;
    for (std::size_t i = 0; i < devices->GetCount(); ++i)
        names.push_back(devices->GetName(i));
    return names;
}

std::vector<std::u16string> DeviceNamesFor(const std::u16string& wanted)
{
    if (LowerAscii(wanted).starts_with(LowerAscii(CAsioWrapperImpl::kDevicePrefix)))
        return DeviceNames();
    std::vector<std::u16string> names;
    std::unique_ptr<CDevNameInfo> devices;
    if (TkEnumerateBuiltInDevicesFor(wanted, &devices) != kTkOk || !devices)
        return names;
    for (std::size_t i = 0; i < devices->GetCount(); ++i)
        names.push_back(devices->GetName(i));
    return names;
}

DeviceLookup FindDevice(const std::vector<std::u16string>& names, const std::u16string& wanted)
{
    // The exact spelling wins before letter case is ignored. With both "DAC" and "dac" in the
    // list, each can be chosen by its own spelling, while "Dac" fits both and gives kSeveral.
    if (std::find(names.begin(), names.end(), wanted) != names.end())
        return {DeviceMatch::kFound, wanted};
    const std::u16string lower = LowerAscii(wanted);
    DeviceLookup lookup;
    int matches = 0;
    for (const std::u16string& name : names) {
        if (LowerAscii(name) == lower) {
            // Holds the latest match, which is of use only if it stays the single one; otherwise
            // it is cleared below.
            lookup.name = name;
            ++matches;
        }
    }
    if (matches == 1)
        lookup.match = DeviceMatch::kFound;
    else {
        lookup.match = matches > 1 ? DeviceMatch::kSeveral : DeviceMatch::kNone;
        lookup.name.clear();
    }
    return lookup;
}

std::u16string ChooseOpeningDevice()
{
    return TkChooseDefaultDevice(
        [](const std::u16string& name) { return TkProbeDevice(name) != 0; });
}

DeviceChoice ChooseDevice(const std::u16string& configured)
{
    DeviceChoice choice;
    if (!configured.empty()) {
        const DeviceLookup found = FindDevice(DeviceNamesFor(configured), configured);
        if (found.match == DeviceMatch::kFound) {
            choice.device = found.name;
            return choice;
        }
        // Set for kSeveral too: a name that fits several devices is treated like one that is not
        // present.
        choice.configuredMissing = true;
    }
    choice.device = ChooseOpeningDevice();
    choice.byDefault = true;
    return choice;
}

}  // namespace velmar
