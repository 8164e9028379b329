#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// The CD drives of the machine as device paths ("/dev/sr0", "/dev/sr1", ...),
// found as the sr* entries of the block-device folder, in number order.
std::vector<std::u16string> ListCdDrives(std::string_view sysBlock = "/sys/block",
                                         std::string_view devFolder = "/dev");

}  // namespace velmar
