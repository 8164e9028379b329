/*
 * Adapts the toolkit's device functions to IDeviceLister, gathering each name and its flags into a
 * plain list, so the temporary device object can be freed when Enumerate() returns.
 */
#include "app/dialogs/DeviceLister.h"

#include "output/CDevNameInfo.h"
#include "toolkit/Toolkit.h"

namespace velmar {

namespace {

class CToolkitDeviceLister final : public IDeviceLister {
public:
    std::vector<DeviceChoice> Enumerate() override
    {
        std::vector<DeviceChoice> out;
        std::unique_ptr<CDevNameInfo> devices;
        // A failed call and a null result both give an empty list.
        if (TkEnumerateDevices(&devices) != kTkOk || !devices)
            return out;
        for (std::size_t i = 0; i < devices->GetCount(); ++i)
            out.push_back({devices->GetName(i), devices->GetFlags(i)});
        return out;
    }
    bool Probe(const std::u16string& name) override { return TkProbeDevice(name) != 0; }
};

}  // namespace

std::shared_ptr<IDeviceLister> MakeToolkitDeviceLister()
{
    return std::make_shared<CToolkitDeviceLister>();
}

}  // namespace velmar
