#pragma once

// Which output device a front end plays on: a name the user gave, the
// configured one, or the default choice. Main thread, after the toolkit has
// started (the lists come from its calls), except FindDevice, which is pure.

#include <string>
#include <vector>

namespace velmar {

// The toolkit's device names in its order; empty when it gives no list.
std::vector<std::u16string> DeviceNames();
// The names FindDevice needs for a wanted name: the bridge's endpoints only
// when the name is one of theirs (their prefix, in any letter case).
std::vector<std::u16string> DeviceNamesFor(const std::u16string& wanted);

enum class DeviceMatch {
    kFound,
    kNone,
    kSeveral,  // only letter case was given, and it fits more than one name
};

struct DeviceLookup {
    DeviceMatch match = DeviceMatch::kNone;
    std::u16string name;  // the device's own spelling when found
};

// The exact name, else the only one that equals it without regard to ASCII
// letter case. Pure.
DeviceLookup FindDevice(const std::vector<std::u16string>& names, const std::u16string& wanted);

// The first device by name that opens (TkProbeDevice); the file-capture
// devices only when nothing else does. Empty when none opens.
std::u16string ChooseOpeningDevice();

struct DeviceChoice {
    std::u16string device;           // empty: no device can be opened
    bool byDefault = false;          // neither given nor configured
    bool configuredMissing = false;  // a configured name that is not present
};

// The configured device when present (letter case may differ), else the
// first that opens.
DeviceChoice ChooseDevice(const std::u16string& configured);

}  // namespace velmar
