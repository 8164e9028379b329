/*
 * Builds the toolkit's device list into names, sorts them and takes the first one that the
 * caller's test accepts. An empty string stands for no choice throughout, so callers need no
 * separate error path.
 */
#include "toolkit/DefaultDevice.h"

#include <algorithm>
#include <memory>

#include "output/CDevNameInfo.h"
#include "toolkit/Toolkit.h"

namespace velmar {

bool IsCaptureDeviceName(const std::u16string& name)
{
    return name.rfind(u"File capture", 0) == 0;
}

std::u16string ChooseDefaultDevice(std::vector<std::u16string> names,
                                   const std::function<bool(const std::u16string&)>& usable)
{
    // std::u16string's operator< compares code units as unsigned values.
    std::stable_sort(names.begin(), names.end());
    // The outer loop ranks above the sort: with "File capture A" and "Speakers" both usable, the
    // first pass skips the capture name and returns "Speakers", although it sorts later.
    for (const bool capture : {false, true}) {
        for (const std::u16string& name : names) {
            if (IsCaptureDeviceName(name) == capture && (!usable || usable(name)))
                return name;
        }
    }
    return {};
}

std::u16string TkChooseDefaultDevice(const std::function<bool(const std::u16string&)>& usable)
{
    std::unique_ptr<CDevNameInfo> devices;
    if (TkEnumerateDevices(&devices) != kTkOk || !devices)
        return {};
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < devices->GetCount(); ++i)
        names.push_back(devices->GetName(i));
    return ChooseDefaultDevice(std::move(names), usable);
}

}  // namespace velmar
