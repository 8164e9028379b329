#include "platform/CSgIoCdrom.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "platform/TextConvert.h"

namespace velmar {

bool CSgIoCdrom::Open(std::u16string_view devicePath)
{
    Close();
    const std::string path = Utf16ToUtf8(devicePath);
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    // Non-blocking, so that a drive without a disc still opens.
    constexpr int kFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(path.c_str(), O_RDWR | kFlags);
    if (fd < 0)
        fd = ::open(path.c_str(), O_RDONLY | kFlags);
    if (fd < 0)
        return false;
    // Commands go to device nodes only, never to a regular file or pipe.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void CSgIoCdrom::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::uint32_t CSgIoCdrom::ReadCommand(std::span<const std::uint8_t> cdb,
                                      std::span<std::uint8_t> data)
{
    if (fd_ < 0 || cdb.empty() || cdb.size() > 16 || data.size() > 0xFFFFFFFFu)
        return 0;
    std::array<unsigned char, 16> command{};
    std::copy(cdb.begin(), cdb.end(), command.begin());
    std::array<unsigned char, kSenseBytes> sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = static_cast<unsigned char>(cdb.size());
    io.mx_sb_len = kSenseBytes;
    io.dxfer_len = static_cast<unsigned int>(data.size());
    io.dxferp = data.data();
    io.cmdp = command.data();
    io.sbp = sense.data();
    io.timeout = kTimeoutMs;
    if (::ioctl(fd_, SG_IO, &io) != 0)
        return 0;
    // Linux reports a failed command in the status fields, not by a
    // transfer length of 0.
    if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK)
        return 0;
    const int resid = io.resid < 0 ? 0 : io.resid;
    return resid >= static_cast<int>(io.dxfer_len) ? 0
                                                   : io.dxfer_len - static_cast<unsigned>(resid);
}

void CSgIoCdrom::SetReadSpeed(std::uint32_t kilobytesPerSecond)
{
    if (fd_ < 0)
        return;
    // The ioctl counts in multiples of the audio rate (about 176 KB/s).
    constexpr std::uint32_t kSingleSpeed = 176;
    const unsigned long times = (kilobytesPerSecond + kSingleSpeed / 2) / kSingleSpeed;
    ::ioctl(fd_, CDROM_SELECT_SPEED, times == 0 ? 1ul : times);
}

}  // namespace velmar
