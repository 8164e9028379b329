#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmar {

// Sends multimedia command blocks to one CD drive. The drive's device node is
// opened by path ("/dev/sr0"); every command reads data from the drive.
class ICdromTransport {
public:
    virtual ~ICdromTransport() = default;

    virtual bool Open(std::u16string_view devicePath) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Sends the command block and reads its answer into data. The bytes the
    // drive transferred; 0 when the command failed.
    virtual std::uint32_t ReadCommand(std::span<const std::uint8_t> cdb,
                                      std::span<std::uint8_t> data) = 0;
    // Asks for a read speed in kilobytes per second; drives may ignore it.
    virtual void SetReadSpeed(std::uint32_t kilobytesPerSecond) = 0;
};

}  // namespace velmar
