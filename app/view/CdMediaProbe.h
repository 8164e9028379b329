#pragma once

#include <QString>

namespace velmar {

// Whether the optical drive at `devicePath` ("/dev/sr0") holds a disc. A drive
// that cannot be opened or asked counts as empty. Does not block on the drive.
bool CdMediaPresent(const QString& devicePath);

}  // namespace velmar
