#pragma once

#include <filesystem>
#include <string_view>

namespace velmar {

// USB vendor and product identifiers; -1 where not known.
struct UsbIds {
    int vendor = -1;
    int product = -1;
};

// Reads "...VID_xxxx&PID_xxxx..." from a device path or endpoint identifier
// (hex digits of either case).
UsbIds ParseUsbIds(std::string_view text);

// The identifiers of the USB device behind an ALSA card, from
// <sysfs>/class/sound/card<N>/device/../idVendor and idProduct.
UsbIds ReadAlsaCardUsbIds(int card, const std::filesystem::path& sysfs = "/sys");

}  // namespace velmar
