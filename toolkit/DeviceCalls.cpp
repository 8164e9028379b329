#include "output/AsioDevice.h"
#include "output/CAsioDeviceHolder.h"
#include "output/CAsioOutputDevice.h"
#include "output/CDevNameInfo.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/Toolkit.h"

// The calls that list, probe and close the output devices.

namespace velmar {

std::int32_t TkEnumerateDevices(std::unique_ptr<CDevNameInfo>* devices)
{
    if (!Toolkit().initialised)
        return kTkNotInitialised;
    if (devices == nullptr)
        return kTkBadArgument;
    auto list = std::make_unique<CDevNameInfo>();
    list->Build();
    if (list->GetCount() == 0)
        return kTkDeviceListEmpty;
    *devices = std::move(list);
    return kTkOk;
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
