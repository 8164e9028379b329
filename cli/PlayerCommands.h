#pragma once

// The steps of a velmar-play run before playback, each printing its own
// messages. Main thread, between TkInitialize and TkTerminate.

#include <string>
#include <vector>

namespace velmar {
class CWindowlessList;
}

namespace velmar::cli {

// --list-devices: the names, one a line; the exit status.
int ListDevicesCommand();

// --device NAME: the device's own spelling into *device; false after a
// usage message when no device or several fit.
bool FindNamedDevice(const std::string& wanted, std::u16string* device);

// Adds every input to the list, in order; the number of inputs refused.
int AddInputs(const std::vector<std::string>& inputs);

// --save: false when the list was not written (the toolkit said why).
bool SaveListTo(const std::string& path);

// --list: one line per track, tab-separated: number, the list's columns,
// type, rate in Hz and depth ("24-bit", "DSD64").
void PrintListRows(CWindowlessList& list);

// The device to play on when none was named: the configured one, else the
// first that opens (*byDefault then set); empty after a message when nothing
// can be opened.
std::u16string ChoosePlaybackDevice(const std::u16string& configured, bool* byDefault);

// Says where the sound goes: the device, and the capture folder when that
// is a file-capture device because no sound card was found.
void AnnounceDevice(const std::u16string& device, bool byDefault);

}  // namespace velmar::cli
