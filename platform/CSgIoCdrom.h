#pragma once

#include <memory>

#include "platform/CdromTransport.h"

namespace velmar {

// Commands through Linux SCSI generic (SG_IO) on the drive's device node,
// speed through the CD-ROM speed ioctl.
class CSgIoCdrom final : public ICdromTransport {
public:
    CSgIoCdrom() = default;
    ~CSgIoCdrom() override { Close(); }
    CSgIoCdrom(const CSgIoCdrom&) = delete;
    CSgIoCdrom& operator=(const CSgIoCdrom&) = delete;

    bool Open(std::u16string_view devicePath) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    std::uint32_t ReadCommand(std::span<const std::uint8_t> cdb,
                              std::span<std::uint8_t> data) override;
    void SetReadSpeed(std::uint32_t kilobytesPerSecond) override;

    static constexpr unsigned kTimeoutMs = 10000;
    static constexpr unsigned char kSenseBytes = 32;

private:
    int fd_ = -1;
};

}  // namespace velmar
