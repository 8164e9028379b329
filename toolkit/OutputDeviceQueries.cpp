#include "toolkit/OutputDeviceQueries.h"

#include "output/CDevNameInfo.h"
#include "toolkit/LeadInSilence.h"

namespace velmar {

double LeadInSecondsOfDevice(const std::u16string& deviceName)
{
    CDevNameInfo devices;
    devices.Build();
    for (const DeviceEntry& entry : devices.Entries()) {
        if (entry.name == deviceName)
            return entry.leadInSeconds;
    }
    return kDefaultLeadInSeconds;
}

}  // namespace velmar
