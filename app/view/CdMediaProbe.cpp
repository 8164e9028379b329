/*
 * Opens the drive just long enough to ask the kernel's CD-ROM driver for its status.
 */
#include "app/view/CdMediaProbe.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>

namespace velmar {

bool CdMediaPresent(const QString& devicePath)
{
    // O_NONBLOCK lets the open succeed on an empty drive too.
    const int fd =
        ::open(QFile::encodeName(devicePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    return status == CDS_DISC_OK;
}

}  // namespace velmar
