#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmar {

struct DeviceChoice {
    std::u16string name;
    std::uint8_t flags = 0;
};

// The output devices as the Configure dialog lists them: every name in the
// toolkit's order with its flags, and whether one is available now.
// User-interface thread.
class IDeviceLister {
public:
    virtual ~IDeviceLister() = default;
    virtual std::vector<DeviceChoice> Enumerate() = 0;
    virtual bool Probe(const std::u16string& name) = 0;
};

// Over TkEnumerateDevices and TkProbeDevice.
std::shared_ptr<IDeviceLister> MakeToolkitDeviceLister();

}  // namespace velmar
