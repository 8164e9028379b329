#pragma once

#include <string>

#include "output/CAsioOutputDevice.h"

namespace velmar {

// The lead-in seconds of the device list's entry of that name; the default
// lead-in when the list has no such entry.
double LeadInSecondsOfDevice(const std::u16string& deviceName);

}  // namespace velmar
