#include "output/AsioDevice.h"
#include "output/CAsioDeviceHolder.h"
#include "output/CAsioOutputDevice.h"
#include "output/CDevNameInfo.h"
#include "platform/TextConvert.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/Toolkit.h"

// The calls that list, probe and close the output devices.

namespace velmar {

namespace {

// The bridge's endpoints when withBridge, else the drivers given.
std::int32_t EnumerateInto(std::unique_ptr<CDevNameInfo>* devices, bool withBridge,
                           const std::string& name = {})
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    if (devices == nullptr)
        return kTkBadArgument;
    auto list = std::make_unique<CDevNameInfo>();
    if (withBridge)
        list->Build();
    else
        list->Build(CAsioDriverList::DriversFor(name), nullptr);
    if (list->GetCount() == 0)
        return kTkDeviceListEmpty;
    *devices = std::move(list);
    return kTkOk;
}

}  // namespace

std::int32_t TkEnumerateDevices(std::unique_ptr<CDevNameInfo>* devices)
{
    return EnumerateInto(devices, true);
}

std::int32_t TkEnumerateBuiltInDevicesFor(const std::u16string& name,
                                          std::unique_ptr<CDevNameInfo>* devices)
{
    return EnumerateInto(devices, false, Utf16ToUtf8(name));
}

std::int32_t TkProbeDevice(const std::u16string& name)
{
    if (!Toolkit().initialised || name.empty())
        return 0;
    return ProbeOutputDevice(name) ? 1 : 0;
}

std::int32_t TkCloseDevice()
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    // While something plays the renderer owns the device; the reopen that
    // follows the settings change restarts it there.
    if (tk.playState == 0)
        ASIOExit();
    return kTkOk;
}

}  // namespace velmar
