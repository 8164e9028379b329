#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmar {

// The first-start choice of the output device, shared by both front ends.
// Names are ordered by plain UTF-16 code units (stable), and the first that
// is usable wins; the file-capture devices only when no other device is
// usable. Without a test every name counts as usable. Pure: no threads, no locks.
std::u16string ChooseDefaultDevice(std::vector<std::u16string> names,
                                   const std::function<bool(const std::u16string&)>& usable = {});

// The same over the toolkit's device list (TkEnumerateDevices); empty when
// the toolkit gives no list or nothing is usable. User-interface thread.
std::u16string TkChooseDefaultDevice(const std::function<bool(const std::u16string&)>& usable = {});

bool IsCaptureDeviceName(const std::u16string& name);

}  // namespace velmar
