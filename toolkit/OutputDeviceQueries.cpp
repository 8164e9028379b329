#include "toolkit/OutputDeviceQueries.h"

#include <string_view>

#include "output/CAsioDeviceHolder.h"
#include "output/CDevNameInfo.h"
#include "platform/TextConvert.h"
#include "toolkit/LeadInSilence.h"

namespace velmar {

double LeadInSecondsOfDevice(const std::u16string& deviceName)
{
    // Only a bridge name needs the bridge's endpoints; asking the sound server
    // for every play request of a built-in device would cost a round trip.
    const bool bridgeName =
        std::u16string_view(deviceName).starts_with(CAsioWrapperImpl::kDevicePrefix);
    const std::shared_ptr<CAsioDeviceHolder> holder =
        bridgeName ? CAsioDeviceHolder::Current() : nullptr;
    CDevNameInfo devices;
    devices.Build(CAsioDriverList::DriversFor(Utf16ToUtf8(deviceName)),
                  holder ? &holder->Bridge() : nullptr);
    for (const DeviceEntry& entry : devices.Entries()) {
        if (entry.name == deviceName)
            return entry.leadInSeconds;
    }
    return kDefaultLeadInSeconds;
}

}  // namespace velmar
