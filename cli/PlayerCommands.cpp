/*
 * Carries the steps asked for on the command line to the toolkit and the device lookup, and turns
 * the answers into printed lines and return values. Names arrive and are printed as UTF-8 but are
 * UTF-16 in the toolkit, so they are converted here in both directions. The track list stays in
 * the toolkit: AddInputs fills it, and SaveListTo and PrintListRows work on what it then holds.
 */
#include "cli/PlayerCommands.h"

#include <signal.h>

#include <utility>

#include "cli/ArgumentDialogs.h"
#include "cli/ConsoleOutput.h"
#include "cli/StatusText.h"
#include "frontend/CWindowlessList.h"
#include "frontend/DeviceChoice.h"
#include "frontend/InputFiles.h"
#include "frontend/TrackFormatText.h"
#include "platform/AppFolders.h"
#include "platform/TextConvert.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/DefaultDevice.h"
#include "toolkit/Toolkit.h"

namespace velmar::cli {

int ListDevicesCommand()
{
    const std::vector<std::u16string> names = DeviceNames();
    if (names.empty()) {
        PrintErr("no output devices found");
        return 1;
    }
    for (const std::u16string& name : names)
        PrintOut(EscapeControls(Utf16ToUtf8(name)) + "\n");
    // A closed output is asked for after the printing. As main ignores SIGPIPE, 128 + SIGPIPE (141
    // on Linux) gives the status a shell shows for a process ended by that signal.
    return OutputGone() ? 128 + SIGPIPE : 0;
}

bool FindNamedDevice(const std::string& wanted, std::u16string* device)
{
    const DeviceLookup found = FindDevice(DeviceNamesFor(Utf8ToUtf16(wanted)), Utf8ToUtf16(wanted));
    // *device is written on this path alone, so the caller's value is unchanged when no device or
    // several fit.
    if (found.match == DeviceMatch::kFound) {
        *device = found.name;
        return true;
    }
    PrintErr("--device: " +
             std::string(found.match == DeviceMatch::kSeveral ? "several devices are named '"
                                                              : "no device named '") +
             wanted + "' (--device help lists them)");
    return false;
}

int AddInputs(const std::vector<std::string>& inputs)
{
    InputPaths paths = CollectInputs(inputs);
    for (const std::string& problem : paths.problems)
        PrintErr(problem);
    TkAddFileGroups(std::move(paths.groups));
    return static_cast<int>(paths.problems.size());
}

bool SaveListTo(const std::string& path)
{
    // TkSavePlaylist takes no path, so file dialogs that hold the path supply it. They live in
    // this stack frame and must be uninstalled before the return, or the toolkit would be left
    // with a dangling pointer.
    ArgumentDialogs dialogs(PathToUtf16(path));
    TkSetFileDialogs(&dialogs);
    const std::int32_t saved = TkSavePlaylist();
    TkSetFileDialogs(nullptr);
    return saved == kTkOk;
}

void PrintListRows(CWindowlessList& list)
{
    auto playlist = TkGetPlaylist();
    const std::int32_t count = list.GetItemCount();
    // Rows go out in pieces of about 64 KiB: a write per row costs more than
    // reading the row's file header did.
    constexpr std::size_t kFlushAt = 64 * 1024;
    std::string out;
    TrackInfo track;
    for (std::int32_t i = 0; i < count && !OutputGone(); ++i) {
        (*playlist)->GetTrack(i, track);
        out += std::to_string(i + 1);
        // Escaping keeps the number of fields per row fixed: a tab in a title prints as a
        // backslash and a t instead of starting another column.
        for (int column = 1; column <= 3; ++column) {
            out += '\t';
            out += EscapeControls(Utf16ToUtf8(list.GetItemText(i, column)));
        }
        out += '\t';
        out += Utf16ToUtf8(track.typeName);
        out += '\t';
        out += std::to_string(DisplayRate(track));
        out += '\t';
        out += DepthText(track);
        out += '\n';
        if (out.size() >= kFlushAt) {
            PrintOut(out);
            out.clear();
        }
    }
    // The rows since the last flush; an empty list prints nothing.
    if (!out.empty())
        PrintOut(out);
}

std::u16string ChoosePlaybackDevice(const std::u16string& configured, bool* byDefault)
{
    const DeviceChoice choice = ChooseDevice(configured);
    if (choice.configuredMissing)
        PrintErr("warning: the configured device '" + Utf16ToUtf8(configured) +
                 "' is not present; using the default device");
    if (choice.device.empty())
        PrintErr("no output device can be opened");
    *byDefault = choice.byDefault;
    return choice.device;
}

void AnnounceDevice(const std::u16string& device, bool byDefault)
{
    PrintErr("playing on '" + Utf16ToUtf8(device) + "'");
    // byDefault is false for a device the user named, so choosing a capture device on purpose
    // brings no such message.
    if (byDefault && IsCaptureDeviceName(device))
        PrintErr("no sound card found: the sound is written to files in " +
                 (DataFolder() / "capture").string());
}

}  // namespace velmar::cli
