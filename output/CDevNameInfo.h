#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "output/CAsioDriverList.h"
#include "output/CAsioWrapperImpl.h"
#include "output/UsbIds.h"

namespace velmar {

inline constexpr std::int32_t kDeviceKindAsio = 1;
inline constexpr std::int32_t kDeviceKindWasapi = 2;

// Flag of a device entry: both DSD transports can be chosen.
inline constexpr std::uint8_t kDeviceFlagBothTransports = 2;

struct DeviceEntry {
    std::int32_t kind = kDeviceKindAsio;
    std::u16string name;
    double leadInSeconds = 0.1;
    std::uint8_t flags = 0;
};

// A row of the known-device table: a pattern searched in the device name and
// the USB identifiers (-1 matches any).
struct KnownDevice {
    const char* pattern;
    int vendor;
    int product;
    double leadInSeconds;
    std::uint8_t flags;
};

// The list of output devices: built-in drivers in list order, then the
// bridge's endpoints.
class CDevNameInfo {
public:
    static constexpr double kDefaultLeadIn = 0.1;
    static constexpr std::size_t kMaxDriverNameUnits = 256;
    static constexpr std::size_t kMaxEndpointNameUnits = 127;
    static constexpr std::size_t kMaxEndpointIdUnits = 255;
    static constexpr int kMaxEndpoints = 64;

    // Builds from the driver list and the current holder's bridge.
    void Build();
    // Builds from given sources (a null bridge contributes nothing).
    void Build(const std::vector<AsioDriverEntry>& drivers, const CAsioWrapperImpl* bridge,
               const std::filesystem::path& sysfs = "/sys");

    std::size_t GetCount() const { return entries_.size(); }
    std::u16string GetName(std::size_t index) const;
    std::uint8_t GetFlags(std::size_t index) const;
    const std::vector<DeviceEntry>& Entries() const { return entries_; }

    static const std::vector<KnownDevice>& KnownDevices();
    // Lead-in and flags from the table, or the defaults.
    static void ApplyKnownDevice(DeviceEntry& entry, UsbIds ids);

private:
    std::vector<DeviceEntry> entries_;
};

}  // namespace velmar
